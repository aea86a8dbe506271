#pragma once

// The code generator behind EncodeScan.gen.cc (see EncodeScan.h): turns the compiled schema into
// the codec's encode-side functions. Run at build time by EncodeScanGenerator.cpp; a library of
// its own so that its refusals can be tested on schemas other than the protocol's.

#include <google/protobuf/descriptor.h>
#include <string>

namespace Tolvik::Network::codegen {

// The text of EncodeScan.gen.cc for the message types of `file`. Throws std::runtime_error, with
// a text that starts "EncodeScanGenerator: " and names the field, for a schema form the codec has
// no rule for: among others a field whose default is not its type's zero, and a field of a
// message type declared in another file.
std::string GenerateEncodeScan(const google::protobuf::FileDescriptor* file);

} // namespace Tolvik::Network::codegen
