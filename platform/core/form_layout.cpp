// Binding a form to its layout: components, properties and event names.
#include "platform/core/internal.h"
#include "platform/core/props.h"
#include "platform/core/resources.h"

using namespace trez;

// Builds a form from its layout resource: the text is parsed into a tree, the form's own
// properties are applied, then each child is created, tied to a field of the program and given its
// properties. Anything the program does not know, be it a class, name, property or handler, stops
// the loading with an error at its layout line. fields_ and events_ must therefore be filled
// before LoadLayout, and DoCreate must follow it, since the layout is what binds OnCreate here.
void TForm::LoadLayout() {
    layout_source_ = LayoutName();
    auto bytes = FindResource(layout_source_);
    LayoutObject root = ParseLayout(layout_source_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (root.class_name != ClassName())
        ThrowLayoutError(layout_source_, root.line, "classe " + root.class_name + " au lieu de " + ClassName());
    // Needed before CreateComponents, which refuses a child bearing the form's own name.
    Name = root.name;
    ApplyProperties(this, root);
    CreateComponents(root, nullptr);
    // Read with no screen to show on, a layout keeps its own resolution
    // until its first showing.
    if (HasBackend()) ScaleToScreen();
    // Runs once every component exists and any scaling is done, so Loaded() can count on
    // properties that came later in the layout.
    for (auto* c : order_) c->Loaded();
    SetDirty(true);
}

void TForm::DoCreate() {
    if (!OnCreate) return;
    try {
        // A failing handler is reported through the application, and the form stays loaded.
        OnCreate(this);
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

TNotifyEvent TForm::EventByName(const LayoutProperty& p) const {
    // The value must be an identifier; a string with the same text is refused.
    if (p.value.kind != LayoutValue::Kind::Identifier)
        ThrowLayoutError(layout_source_, p.line, "valeur incorrecte pour la propri\xE9t\xE9 " + p.name);
    auto it = events_.find(p.value.text);
    if (it == events_.end())
        ThrowLayoutError(layout_source_, p.line, "gestionnaire inconnu " + p.value.text + " pour la propri\xE9t\xE9 " + p.name);
    return it->second;
}

void TForm::ApplyProperties(TComponent* c, const LayoutObject& obj) {
    for (const auto& p : obj.properties) {
        bool known = false;
        try {
            // Searching back from position 0 makes this a prefix test. Names starting with "On"
            // are bound here and do not reach SetProperty.
            if (p.name.rfind("On", 0) == 0) {
                TNotifyEvent* slot = nullptr;
                if (c == this && p.name == "OnCreate") slot = &OnCreate;
                else if (c == this && p.name == "OnActivate") slot = &OnActivate;
                else if (auto* b = dynamic_cast<TButton*>(c); b && p.name == "OnClick") slot = &b->OnClick;
                else if (auto* mi = dynamic_cast<TMenuItem*>(c); mi && p.name == "OnClick") slot = &mi->OnClick;
                // An event the component does not have leaves slot null and known false, so it
                // ends as an unknown property below.
                if (slot) {
                    *slot = EventByName(p);
                    known = true;
                }
            } else {
                known = c->SetProperty(p);
            }
        } catch (const PropertyError& e) {
            // SetProperty reports only what is wrong with the value; the layout line and the
            // object's name are added here.
            ThrowLayoutError(layout_source_, p.line, std::string(e.what()) + " (" + obj.name + ")");
        }
        if (!known) ThrowLayoutError(layout_source_, p.line, "propri\xE9t\xE9 inconnue " + obj.name + "." + p.name);
    }
}

void TForm::CreateComponents(const LayoutObject& obj, TComponent* parent_menu) {
    for (const auto& child : obj.children) {
        std::unique_ptr<TComponent> c;
        const std::string& cls = child.class_name;
        // Inside a menu only TMenuItem is accepted, and outside one it is not, so a misplaced
        // class is reported as unknown.
        if (parent_menu) {
            if (cls == "TMenuItem") c = std::make_unique<TMenuItem>();
        } else if (cls == "TLabel") c = std::make_unique<TLabel>();
        else if (cls == "TButton") c = std::make_unique<TButton>();
        else if (cls == "TImage") c = std::make_unique<TImage>();
        else if (cls == "TPopupMenu") c = std::make_unique<TPopupMenu>();
        if (!c) ThrowLayoutError(layout_source_, child.line, "classe inconnue " + cls + " pour " + child.name);
        // Menu items are entered in order_ like other components, so a name must be unique across
        // the whole form, not just within its parent.
        if (FindComponent(child.name) || child.name == Name)
            ThrowLayoutError(layout_source_, child.line, "nom en double " + child.name);
        auto field = fields_.find(child.name);
        if (field == fields_.end())
            ThrowLayoutError(layout_source_, child.line, "composant non d\xE9" "clar\xE9 " + child.name);
        c->Name = child.name;
        c->Form = this;
        TComponent* raw = c.get();
        // The registered function is offered the new component for the program's field, and
        // answers false when the type does not fit.
        if (!field->second(raw))
            ThrowLayoutError(layout_source_, child.line, "type incorrect pour " + child.name);
        // owned_ keeps the component alive, while order_ lists it in layout order. That order
        // settles which button gets a mouse press when two overlap, and which has the focus when
        // tab orders are equal.
        owned_.push_back(std::move(c));
        order_.push_back(raw);
        ApplyProperties(raw, child);
        if (auto* menu = dynamic_cast<TPopupMenu*>(raw)) {
            // The items are created first, then found by name and added to Items in layout order.
            // The nesting stops there: a TMenuItem with children of its own takes the error branch
            // below.
            CreateComponents(child, menu);
            for (const auto& item : child.children)
                if (auto* mi = dynamic_cast<TMenuItem*>(FindComponent(item.name))) menu->Items.push_back(mi);
        } else if (!child.children.empty()) {
            ThrowLayoutError(layout_source_, child.children.front().line, child.name + " ne peut contenir d'objets");
        }
    }
}

bool TForm::SetProperty(const LayoutProperty& p) {
    // Left and Top are stored directly, without the bounds update SetLeft would make. Width and
    // Height go through their setters, which subtract the frame of the BorderStyle in force at
    // that moment, so the order of properties in the layout matters.
    if (p.name == "Left") left_ = IntValue(p);
    else if (p.name == "Top") top_ = IntValue(p);
    else if (p.name == "Width") SetWidth(IntValue(p));
    else if (p.name == "Height") SetHeight(IntValue(p));
    else if (p.name == "ClientWidth") SetClientWidth(IntValue(p));
    else if (p.name == "ClientHeight") SetClientHeight(IntValue(p));
    else if (p.name == "Caption") Caption = StringValue(p);
    else if (p.name == "Color") Color = ColorValue(p);
    else if (SetFontProperty(Font, p)) {
    } else if (p.name == "BorderIcons") {
        BorderIcons = SetOf<TBorderIcon>(
            p, {{"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}, {"biHelp", biHelp}});
    } else if (p.name == "BorderStyle") {
        BorderStyle = EnumValue<TFormBorderStyle>(p, {{"bsNone", bsNone},
                                                      {"bsSingle", bsSingle},
                                                      {"bsSizeable", bsSizeable},
                                                      {"bsDialog", bsDialog},
                                                      {"bsToolWindow", bsToolWindow},
                                                      {"bsSizeToolWin", bsSizeToolWin}});
    } else if (p.name == "FormStyle") {
        FormStyle = EnumValue<TFormStyle>(p, {{"fsNormal", fsNormal}, {"fsStayOnTop", fsStayOnTop}});
    } else if (p.name == "Position") {
        Position = EnumValue<TPosition>(
            p, {{"poDesigned", poDesigned}, {"poScreenCenter", poScreenCenter}, {"poDefault", poDefault}});
    } else if (p.name == "PixelsPerInch") PixelsPerInch = IntValue(p);
    else if (p.name == "TextHeight") TextHeight = IntValue(p);
    else if (p.name == "Icon") {
        // Built aside and moved into Icon only after decoding, so an unreadable file leaves the
        // form's present icon untouched.
        auto icon = std::make_unique<TIcon>();
        icon->name = StringValue(p);
        try {
            icon->image = DecodeIco(FindResource(icon->name));
        } catch (const std::exception& e) {
            throw PropertyError(std::string("ic\xF4ne ") + icon->name + " illisible : " + e.what());
        }
        Icon = std::move(icon);
    } else return false;
    return true;
}
