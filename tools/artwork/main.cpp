// trez_artwork write MAPS_DIR OUT_DIR   writes the thirteen resource files
// trez_artwork sheet MAPS_DIR OUT.png   writes a contact sheet of them all
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "artwork.h"

namespace {

void WriteFile(const std::string& path, const art::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers it. The
    // output directory must exist, as the stream does not create it.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Returns 0 on success, 1 when reading, rendering or writing fails and 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s write MAPS_DIR OUT_DIR | sheet MAPS_DIR OUT.png\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1], maps = argv[2], out = argv[3];
    try {
        // Built before the command is looked at, so a bad map stops both commands before a file is
        // written.
        const art::Artwork artwork = art::BuildArtwork(maps);
        if (command == "write") {
            // Files are written one by one; a failure leaves the earlier ones in place.
            for (auto& icon : artwork.icons) WriteFile(out + "/" + icon.name + ".ico", art::EncodeIco(icon.map));
            for (auto& photo : artwork.photos) WriteFile(out + "/" + photo.name + ".bmp", art::EncodeBmp(photo.picture));
        } else if (command == "sheet") {
            WriteFile(out, art::EncodePng(art::ContactSheet(artwork)));
        } else {
            std::fprintf(stderr, "trez_artwork: unknown command '%s'\n", command.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trez_artwork: %s\n", e.what());
        return 1;
    }
    return 0;
}
