/*
 * Turns the text of a layout into a tree of objects, properties and typed values, or throws a
 * LayoutError that names the source and line. ParseLayout cuts the text into lines and hands the
 * first one that isn't blank to ParseObject, which calls itself for nested objects and ParseValue
 * for the right side of each property. One line index, passed by reference, moves forward through
 * every level of nesting. The lines are views into the caller's text, which must stay alive during
 * the parse; the returned tree holds its own strings.
 */
#include "platform/core/layout.h"

#include <cctype>
#include <string_view>

namespace trez {

void ThrowLayoutError(const std::string& source, int line, const std::string& what) {
    throw LayoutError(source + " ligne " + std::to_string(line) + " : " + what);
}

namespace {

// Our layouts nest three deep; the bound keeps a hostile one off the stack.
constexpr int kMaxDepth = 64;

struct Parser {
    std::string source;
    std::vector<std::string_view> lines;

    static std::string_view Trim(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return s;
    }

    // `start` is true where a new part must begin, so a digit or a dot is refused there. With
    // `dotted`, Font.Height passes, while .Height, Font..Height and Font. fail, the last because
    // `start` is still true at the end.
    static bool IsIdentifier(std::string_view s, bool dotted) {
        if (s.empty()) return false;
        bool start = true;
        for (char ch : s) {
            auto c = static_cast<unsigned char>(ch);
            if (dotted && c == '.' && !start) {
                start = true;
                continue;
            }
            if (!(std::isalpha(c) || c == '_' || (!start && std::isdigit(c)))) return false;
            start = false;
        }
        return !start;
    }

    // Being noreturn, it lets ParseObject end on this call without returning a value.
    [[noreturn]] void Fail(int line, const std::string& what) const { ThrowLayoutError(source, line, what); }

    // The first character chooses the kind: a quote or # for a string, [ for a set, a minus or
    // digit for a number, anything else for an identifier. Expects `v` already trimmed, as
    // ParseObject passes it.
    LayoutValue ParseValue(std::string_view v, int line, const std::string& prop) const {
        LayoutValue out;
        if (v.empty()) Fail(line, "valeur manquante pour la propri\xE9t\xE9 " + prop);
        if (v.front() == '\'' || v.front() == '#') {
            out.kind = LayoutValue::Kind::String;
            size_t i = 0;
            while (i < v.size()) {
                if (v[i] == '\'') {
                    ++i;
                    for (;;) {
                        if (i >= v.size()) Fail(line, "cha\xEEne non termin\xE9" "e pour la propri\xE9t\xE9 " + prop);
                        if (v[i] == '\'') {
                            // Two quotes in a row stand for one and the string goes on: 'l''art'
                            // gives l'art. A single quote closes the piece.
                            if (i + 1 < v.size() && v[i + 1] == '\'') {
                                out.text += '\'';
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        out.text += v[i++];
                    }
                } else if (v[i] == '#') {
                    ++i;
                    size_t start = i;
                    unsigned code = 0;
                    // Stopping at four digits keeps `code` from overflowing. #233 gives the byte
                    // 233; #1234 is read whole and refused as above 255.
                    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && i - start < 4)
                        code = code * 10 + static_cast<unsigned>(v[i++] - '0');
                    if (i == start || code > 255) Fail(line, "code d'octet incorrect pour la propri\xE9t\xE9 " + prop);
                    out.text += static_cast<char>(code);
                } else {
                    // Pieces must touch each other: a blank between 'sovi' and #233 ends up here.
                    Fail(line, "valeur incorrecte pour la propri\xE9t\xE9 " + prop);
                }
            }
            return out;
        }
        if (v.front() == '[') {
            if (v.back() != ']') Fail(line, "ensemble non termin\xE9 pour la propri\xE9t\xE9 " + prop);
            out.kind = LayoutValue::Kind::Set;
            std::string_view body = v.substr(1, v.size() - 2);
            // A body with nothing but blanks skips the loop, so [] is a valid empty set.
            while (!Trim(body).empty()) {
                size_t comma = body.find(',');
                std::string_view item = Trim(body.substr(0, comma));
                if (!IsIdentifier(item, false)) Fail(line, "ensemble incorrect pour la propri\xE9t\xE9 " + prop);
                out.items.emplace_back(item);
                if (comma == std::string_view::npos) break;
                body.remove_prefix(comma + 1);
                // Refuses a trailing comma as in [a,], which the loop condition would otherwise
                // take for a normal end.
                if (Trim(body).empty()) Fail(line, "ensemble incorrect pour la propri\xE9t\xE9 " + prop);
            }
            return out;
        }
        if (v.front() == '-' || std::isdigit(static_cast<unsigned char>(v.front()))) {
            size_t i = v.front() == '-' ? 1 : 0;
            // Refuses a lone minus and more than ten digits. Ten digits reach at most 9999999999,
            // which a long long holds, so the sum below can't overflow before the range check.
            if (i == v.size() || v.size() - i > 10) Fail(line, "nombre incorrect pour la propri\xE9t\xE9 " + prop);
            long long n = 0;
            for (; i < v.size(); ++i) {
                if (!std::isdigit(static_cast<unsigned char>(v[i]))) Fail(line, "nombre incorrect pour la propri\xE9t\xE9 " + prop);
                n = n * 10 + (v[i] - '0');
            }
            out.integer = v.front() == '-' ? -n : n;
            // Tested after the sign is applied, so -2147483648 passes and 2147483648 does not. The
            // kind stays at its default, Integer.
            if (out.integer < INT32_MIN || out.integer > INT32_MAX) Fail(line, "nombre hors limites pour la propri\xE9t\xE9 " + prop);
            return out;
        }
        if (!IsIdentifier(v, false)) Fail(line, "valeur incorrecte pour la propri\xE9t\xE9 " + prop);
        out.kind = LayoutValue::Kind::Identifier;
        out.text = std::string(v);
        return out;
    }

    // Reads one object starting at lines[i]; leaves i after its `end`.
    LayoutObject ParseObject(size_t& i, int depth) const {
        int line = static_cast<int>(i) + 1;
        // ParseLayout starts at depth 1, so 64 nested levels are read and the 65th is refused.
        if (depth > kMaxDepth) Fail(line, "objets imbriqu\xE9s trop profond\xE9ment (plus de " + std::to_string(kMaxDepth) + ")");
        std::string_view head = Trim(lines[i]);
        if (head.substr(0, 7) != "object ") Fail(line, "'object' attendu");
        std::string_view decl = Trim(head.substr(7));
        size_t colon = decl.find(':');
        if (colon == std::string_view::npos) Fail(line, "d\xE9" "claration d'objet incorrecte");
        LayoutObject obj;
        obj.line = line;
        obj.name = std::string(Trim(decl.substr(0, colon)));
        obj.class_name = std::string(Trim(decl.substr(colon + 1)));
        if (!IsIdentifier(obj.name, false) || !IsIdentifier(obj.class_name, false))
            Fail(line, "d\xE9" "claration d'objet incorrecte");
        ++i;
        while (i < lines.size()) {
            std::string_view l = Trim(lines[i]);
            int ln = static_cast<int>(i) + 1;
            if (l.empty() || l.substr(0, 2) == "//") {
                ++i;
                continue;
            }
            // The closing line is consumed here, so the caller goes on with the line after it.
            if (l == "end") {
                ++i;
                return obj;
            }
            if (l.substr(0, 7) == "object ") {
                // The nested call has already moved `i` past the child's own end; another step
                // here would skip a line.
                obj.children.push_back(ParseObject(i, depth + 1));
                continue;
            }
            // Splits at the first equals sign, so later ones stay in the value: Caption = 'a=b'
            // gives the text a=b.
            size_t eq = l.find('=');
            if (eq == std::string_view::npos) Fail(ln, "'=' attendu");
            std::string name(Trim(l.substr(0, eq)));
            if (!IsIdentifier(name, true)) Fail(ln, "nom de propri\xE9t\xE9 incorrect '" + name + "'");
            LayoutProperty p;
            p.name = name;
            p.line = ln;
            p.value = ParseValue(Trim(l.substr(eq + 1)), ln, name);
            obj.properties.push_back(std::move(p));
            ++i;
        }
        // The lines ran out while this object was open. The error points at its opening line,
        // since the place of the missing end can't be known.
        Fail(line, "'end' manquant pour l'objet " + obj.name);
    }
};

}  // namespace

LayoutObject ParseLayout(const std::string& source, std::string_view text) {
    Parser p;
    p.source = source;
    size_t pos = 0;
    // The test includes the end of the text, so an empty text still yields one empty line and is
    // then reported as an empty layout.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view l = text.substr(pos, nl - pos);
        // Accepts Windows line ends too.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        p.lines.push_back(l);
        pos = nl + 1;
    }
    size_t i = 0;
    while (i < p.lines.size() && Parser::Trim(p.lines[i]).empty()) ++i;
    if (i == p.lines.size()) ThrowLayoutError(source, 1, "mise en page vide");
    LayoutObject root = p.ParseObject(i, 1);
    // One root object per layout: after its end only blank lines may follow, and even a // comment
    // is refused.
    for (; i < p.lines.size(); ++i)
        if (!Parser::Trim(p.lines[i]).empty())
            ThrowLayoutError(source, static_cast<int>(i) + 1, "texte apr\xE8s la fin de l'objet");
    return root;
}

}  // namespace trez
