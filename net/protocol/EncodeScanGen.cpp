// The generator of EncodeScan.gen.cc (see EncodeScanGen.h): one scan and one clear function per
// message type, in terms of the generated accessors, so that looking at a message before it is
// written costs a few bit tests per field instead of a reflection call.
//
// A field form that the protocol's codec has no rule for stops the generator with an error,
// so a schema change cannot silently escape the scan.

#include "net/protocol/EncodeScanGen.h"

#include <cctype>
#include <cstdio>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/strutil.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Tolvik::Network::codegen {
namespace {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

// protoc names a field's accessors after its name in lower case, with "_" appended where that
// is a C++ keyword.
std::string Accessor(const FD* field) {
    static const std::set<std::string> keywords = {
        "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
        "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
        "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
        "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
        "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
        "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
        "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
        "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
        "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
        "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
        "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
        "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
        "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
        "xor_eq",      "NULL"};
    std::string name = field->name();
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (keywords.count(name) > 0) name += "_";
    return name;
}

std::string ClassName(const pb::Descriptor* type) {
    std::string name = "::";
    for (char c : type->file()->package()) {
        if (c == '.')
            name += "::";
        else
            name += c;
    }
    return name + "::" + type->name();
}

[[noreturn]] void Unsupported(const std::string& what) {
    throw std::runtime_error("EncodeScanGenerator: " + what + " has no encode rule in the codec");
}

// The test, on the field's value in `m`, that a singular field holds its type's zero, or "" for
// a field that is written whenever it is set (a record, a byte string).
std::string ZeroTest(const FD* field) {
    const std::string value = "m." + Accessor(field) + "()";
    switch (field->type()) {
    case FD::TYPE_INT32:
    case FD::TYPE_INT64:
    case FD::TYPE_ENUM:
        return value + " == 0";
    case FD::TYPE_BOOL:
        return "!" + value;
    case FD::TYPE_DOUBLE:
        return value + " == 0.0"; // -0.0 too
    case FD::TYPE_STRING:
        return value + ".empty()";
    case FD::TYPE_BYTES:
    case FD::TYPE_MESSAGE:
        return "";
    default:
        Unsupported("field " + field->full_name());
    }
}

// The field's default as the schema shows it, when it is not its type's zero; "" when it is. The
// codec leaves out a singular field that holds its type's zero, so a receiver reads it as the
// field's default: a default of anything else would turn a zero sent into that value.
std::string NonZeroDefault(const FD* field) {
    switch (field->cpp_type()) {
    case FD::CPPTYPE_INT32:
        return field->default_value_int32() != 0 ? std::to_string(field->default_value_int32()) : "";
    case FD::CPPTYPE_INT64:
        return field->default_value_int64() != 0 ? std::to_string(field->default_value_int64()) : "";
    case FD::CPPTYPE_UINT32:
        return field->default_value_uint32() != 0 ? std::to_string(field->default_value_uint32()) : "";
    case FD::CPPTYPE_UINT64:
        return field->default_value_uint64() != 0 ? std::to_string(field->default_value_uint64()) : "";
    case FD::CPPTYPE_BOOL:
        return field->default_value_bool() ? "true" : "";
    case FD::CPPTYPE_DOUBLE:
    case FD::CPPTYPE_FLOAT: {
        const double value = field->cpp_type() == FD::CPPTYPE_DOUBLE ? field->default_value_double()
                                                                     : field->default_value_float();
        if (value == 0.0) return ""; // -0 too
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }
    case FD::CPPTYPE_STRING:
        return field->default_value_string().empty()
                   ? ""
                   : "\"" + pb::CEscape(field->default_value_string()) + "\"";
    case FD::CPPTYPE_ENUM: {
        const pb::EnumValueDescriptor* value = field->default_value_enum();
        return value->number() != 0 ? std::to_string(value->number()) + " (" + value->name() + ")" : "";
    }
    case FD::CPPTYPE_MESSAGE:
        break;
    }
    return "";
}

void CheckSupported(const pb::Descriptor* type) {
    if (type->nested_type_count() > 0 || type->enum_type_count() > 0 || type->extension_count() > 0 ||
        type->extension_range_count() > 0 || type->oneof_decl_count() > 0)
        Unsupported("message " + type->full_name() + " (nested types, extensions or oneofs)");
    for (int i = 0; i < type->field_count(); ++i) {
        const FD* field = type->field(i);
        if (field->is_required()) Unsupported("required field " + field->full_name());
        if (const pb::Descriptor* sub = field->message_type(); sub != nullptr && sub->file() != type->file())
            throw std::runtime_error("EncodeScanGenerator: field " + field->full_name() +
                                     " is of the message type " + sub->full_name() + ", declared in " +
                                     sub->file()->name() + ": the codec handles only the message types of " +
                                     type->file()->name());
        if (!field->is_repeated()) {
            if (const std::string value = NonZeroDefault(field); !value.empty())
                throw std::runtime_error(
                    "EncodeScanGenerator: field " + field->full_name() + " has the default " + value +
                    ", not its type's zero: the codec does not write a field set to zero, "
                    "so a receiver would read it as the default");
            ZeroTest(field);
            continue;
        }
        const bool packedInt32 = field->type() == FD::TYPE_INT32 && field->is_packed();
        if (field->type() != FD::TYPE_MESSAGE && !packedInt32)
            Unsupported("repeated field " + field->full_name());
    }
}

void WriteScan(std::ostream& out, const pb::Descriptor* type) {
    out << "void ScanMessage(const " << ClassName(type) << "& m, EncodeScan& s, int depth) {\n";
    for (int i = 0; i < type->field_count(); ++i) {
        const FD* field = type->field(i);
        const std::string name = Accessor(field);
        if (field->type() == FD::TYPE_MESSAGE) {
            if (field->is_repeated()) {
                out << "    if (!m." << name << "().empty()) {\n"
                    << "        s.Enter(depth);\n"
                    << "        for (const auto& e : m." << name << "()) ScanMessage(e, s, depth + 1);\n"
                    << "    }\n";
            } else {
                out << "    if (m.has_" << name << "()) {\n"
                    << "        s.Enter(depth);\n"
                    << "        ScanMessage(m." << name << "(), s, depth + 1);\n"
                    << "    }\n";
            }
            continue;
        }
        if (field->is_repeated()) continue; // the packed list: written as it stands
        if (field->type() == FD::TYPE_ENUM) {
            out << "    if (m.has_" << name << "()) {\n"
                << "        if (" << ZeroTest(field) << ")\n"
                << "            s.setToDefault = true;\n"
                << "        else\n"
                << "            s.Enumeration(" << type->index() << ", " << i << ", static_cast<int>(m."
                << name << "()));\n"
                << "    }\n";
            continue;
        }
        const std::string zero = ZeroTest(field);
        if (!zero.empty())
            out << "    if (m.has_" << name << "() && " << zero << ") s.setToDefault = true;\n";
    }
    out << "    if (!m.unknown_fields().empty()) s.Unknown(m, depth);\n}\n\n";
}

void WriteClear(std::ostream& out, const pb::Descriptor* type) {
    out << "void ClearMessage(" << ClassName(type) << "& m) {\n";
    for (int i = 0; i < type->field_count(); ++i) {
        const FD* field = type->field(i);
        const std::string name = Accessor(field);
        if (field->type() == FD::TYPE_MESSAGE) {
            if (field->is_repeated())
                out << "    for (auto& e : *m.mutable_" << name << "()) ClearMessage(e);\n";
            else
                out << "    if (m.has_" << name << "()) ClearMessage(*m.mutable_" << name << "());\n";
            continue;
        }
        if (field->is_repeated()) continue;
        const std::string zero = ZeroTest(field);
        if (!zero.empty())
            out << "    if (m.has_" << name << "() && " << zero << ") m.clear_" << name << "();\n";
    }
    out << "}\n\n";
}

// Writes the function `signature`, which hands its message on by the index of `descriptor` in the
// schema file: `call` for each message type, with its generated class in place of '%'.
void WriteDispatch(std::ostream& out, const pb::FileDescriptor* file, const std::string& signature,
                   const std::string& descriptor, const std::string& call) {
    out << signature << " {\n"
        << "    switch (" << descriptor << "->index()) {\n";
    for (int t = 0; t < file->message_type_count(); ++t) {
        std::string line = call;
        line.replace(line.find('%'), 1, ClassName(file->message_type(t)));
        out << "    case " << t << ":\n"
            << "        return " << line << ";\n";
    }
    out << "    }\n}\n\n";
}

} // namespace

std::string GenerateEncodeScan(const pb::FileDescriptor* file) {
    std::ostringstream out;
    out << "// Generated by net/protocol/EncodeScanGenerator.cpp from " << file->name()
        << ". Do not edit.\n\n"
        << "#include \"net/protocol/EncodeScan.h\"\n"
        << "#include \"net/protocol/Message.pb.h\"\n\n"
        << "namespace Tolvik::Network::detail {\n"
        << "namespace {\n\n";
    for (int t = 0; t < file->message_type_count(); ++t) {
        const pb::Descriptor* type = file->message_type(t);
        CheckSupported(type);
        out << "void ScanMessage(const " << ClassName(type) << "& m, EncodeScan& s, int depth);\n"
            << "void ClearMessage(" << ClassName(type) << "& m);\n";
    }
    out << "\n";
    for (int t = 0; t < file->message_type_count(); ++t)
        WriteScan(out, file->message_type(t));
    for (int t = 0; t < file->message_type_count(); ++t)
        WriteClear(out, file->message_type(t));
    out << "}  // namespace\n\n";

    WriteDispatch(out, file, "void ScanForEncode(const google::protobuf::Message& message, EncodeScan& scan)",
                  "scan.Root()", "ScanMessage(static_cast<const %&>(message), scan, 0)");
    WriteDispatch(out, file, "void ClearSetDefaults(google::protobuf::Message& message)",
                  "message.GetDescriptor()", "ClearMessage(static_cast<%&>(message))");
    out << "}  // namespace Tolvik::Network::detail\n";
    return out.str();
}

} // namespace Tolvik::Network::codegen
