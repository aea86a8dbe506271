// Writes EncodeScan.gen.cc from the schema compiled into this program (see EncodeScanGen.h).
//
//   EncodeScanGenerator <output file>
//
// A field form that the codec has no rule for stops the generator, and so the build, with a
// line that names the field. The output is written under a temporary name and renamed into place
// once whole, so an interrupted run leaves no half file for the next build to compile.

#include "net/protocol/EncodeScanGen.h"
#include "net/protocol/Message.pb.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    try {
        const std::string text =
            Tolvik::Network::codegen::GenerateEncodeScan(Velmora::Message::NetMessage::descriptor()->file());
        const std::string target = argv[1];
        const std::string temporary = target + ".tmp";
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) throw std::runtime_error("EncodeScanGenerator: cannot write " + temporary);
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            throw std::runtime_error("EncodeScanGenerator: cannot rename " + temporary + " to " + target);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
