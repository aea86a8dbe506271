// The native modules, loaded from Lua with require.
#include <gtest/gtest.h>

#include <string>

#include "luabind/LuaEnvironment.h"

using luabind::LuaEnvironment;
using luabind::LuaError;

namespace {

// Returns the message of the LuaError that the chunk raises. A chunk that succeeds yields "(no
// error)", which holds none of the texts searched for below, so a missing error fails the check.
// Exceptions of another type pass through and fail the test.
std::string ErrorOf(LuaEnvironment& env, const std::string& chunk) {
    try {
        env.DoString(chunk);
    } catch (const LuaError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(LuaModules, CJson) {
    LuaEnvironment env;
    // The table goes through text and back, so the name, the list length and its last element show
    // that both the hash and the array part survive. A plain Lua sequence is encoded as a JSON
    // array without spaces.
    auto r = env.DoString(R"(
        local cjson = require 'cjson'
        local text = cjson.encode({ name = 'hero', list = { 1, 2, 3 } })
        local back = cjson.decode(text)
        return back.name, #back.list, back.list[3], cjson.encode({ 1, 'two' })
    )");
    EXPECT_EQ(r[0].AsString(), "hero");
    EXPECT_EQ(r[1].AsInteger(), 3);
    EXPECT_EQ(r[2].AsInteger(), 3);
    EXPECT_EQ(r[3].AsString(), "[1,\"two\"]");
    EXPECT_NE(ErrorOf(env, "require('cjson').decode('{bad')").find("Expected"), std::string::npos);
}

TEST(LuaModules, Zlib) {
    LuaEnvironment env;
    // The 'finish' flag makes deflate put out everything it holds in this one call; without it the
    // stream would be incomplete and could not be inflated whole. The input is 19 bytes repeated
    // 200 times, 3800 bytes, so the packed form must be shorter.
    auto r = env.DoString(R"(
        local zlib = require 'zlib'
        local input = string.rep('compress me please ', 200)
        local packed = zlib.deflate()(input, 'finish')
        local unpacked = zlib.inflate()(packed)
        return #packed < #input, unpacked == input
    )");
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_TRUE(r[1].AsBool());
}

TEST(LuaModules, SocketCoreAndSocketOverLoopback) {
    LuaEnvironment env;
    // Server and client share one thread: the kernel completes the connect from the listen
    // backlog, so it returns before accept is called. Port 0 lets the system choose a free port,
    // which getsockname then tells. The 5 s timeouts turn a lost connection into a failure instead
    // of a hang. Reading with '*l' drops the newline, hence "ping".
    auto r = env.DoString(R"(
        local core = require 'socket.core'
        local socket = require 'socket'
        assert(socket == core, 'socket extends socket.core')
        local server = assert(socket.bind('127.0.0.1', 0))
        server:settimeout(5)
        local ip, port = server:getsockname()
        local client = assert(socket.connect(ip, port))
        client:settimeout(5)
        local conn = assert(server:accept())
        conn:settimeout(5)
        assert(client:send('ping\n'))
        local line = conn:receive('*l')
        client:close(); conn:close(); server:close()
        return type(socket.gettime()), line, type(socket.connect4)
    )");
    EXPECT_EQ(r[0].AsString(), "number");
    EXPECT_EQ(r[1].AsString(), "ping");
    EXPECT_EQ(r[2].AsString(), "function");
}

TEST(LuaModules, XXTEAModuleAndClass) {
    LuaEnvironment env;
    // The last two results mix the module and the Security.XXTEA class: what one encrypts the
    // other must decrypt, so both have to keep the same framing and key handling.
    auto r = env.DoString(R"(
        local xxtea = require 'xxtea'
        local secret = xxtea.encrypt('hello, world', 'the key')
        local b64 = xxtea.encryptToBase64String('text é', 'k')
        return #secret, xxtea.decrypt(secret, 'the key'), xxtea.decrypt(secret, 'another key'),
               xxtea.decryptBase64StringToString(b64, 'k'),
               Security.XXTEA.DecryptToString(Security.XXTEA.Encrypt('same', 'k'), 'k'),
               xxtea.decryptBase64String(Security.XXTEA.EncryptToBase64String('x', 'k'), 'k')
    )");
    // 12 bytes of text make three words, and the length word a fourth: 16 bytes.
    EXPECT_EQ(r[0].AsInteger(), 16);
    EXPECT_EQ(r[1].AsString(), "hello, world");
    // With a wrong key decrypt returns nil, while decryptToString below raises an error.
    EXPECT_TRUE(r[2].IsNil());
    EXPECT_EQ(r[3].AsString(), "text \xC3\xA9");
    EXPECT_EQ(r[4].AsString(), "same");
    EXPECT_EQ(r[5].AsString(), "x");
    EXPECT_NE(ErrorOf(env, "require('xxtea').decryptToString('12345678', 'k')").find("does not decrypt"),
              std::string::npos);
    EXPECT_NE(ErrorOf(env, "require('xxtea').decryptBase64String('***', 'k')").find("not a valid Base-64"),
              std::string::npos);
    EXPECT_NE(ErrorOf(env, "require('xxtea').encrypt(nil, 'k')").find("bad argument #1"), std::string::npos);
    EXPECT_NE(ErrorOf(env, "require('xxtea').encrypt('x', nil)").find("bad argument #2"), std::string::npos);
}

TEST(LuaModules, Pack) {
    LuaEnvironment env;
    auto r = env.DoString(R"(
        local pack = require 'pack'
        local le = pack.pack('i4', 1)
        local be = pack.pack('>i4', 1)
        local a, b, nextPos = pack.unpack('i2s1', pack.pack('i2s1', 513, 'abc'))
        local w = pack.writer():write('I4', 7):write('z', 'name')
        local r = pack.reader(w:tostring())
        local seven = r:read('I4')
        local name = r:read('z')
        return le, be, a, b, nextPos, pack.size('i4i8'), seven, name, r:remaining(), w:len()
    )");
    // The length is given because the literal holds zero bytes; without it the string would end at
    // the first one.
    EXPECT_EQ(r[0].AsString(), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(r[1].AsString(), std::string("\x00\x00\x00\x01", 4));
    EXPECT_EQ(r[2].AsInteger(), 513);
    EXPECT_EQ(r[3].AsString(), "abc");
    // Positions count from 1: two bytes for i2, one length byte and three letters for s1 make 6,
    // so the next read starts at 7.
    EXPECT_EQ(r[4].AsInteger(), 7);
    // 4 + 8 with no alignment padding between them.
    EXPECT_EQ(r[5].AsInteger(), 12);
    EXPECT_EQ(r[6].AsInteger(), 7);
    EXPECT_EQ(r[7].AsString(), "name");
    EXPECT_EQ(r[8].AsInteger(), 0);
    // I4 takes 4 bytes and z takes "name" with its closing zero, 5 bytes.
    EXPECT_EQ(r[9].AsInteger(), 9);
    // The doubled backslashes leave the escapes to Lua, which makes a string of two bytes, too few
    // for the four of i4.
    EXPECT_NE(ErrorOf(env, "require('pack').reader('\\1\\2'):read('i4')").find("data string too short"),
              std::string::npos);
    EXPECT_NE(ErrorOf(env, "require('pack').reader('ab'):skip(3)").find("out of range"), std::string::npos);
    EXPECT_NE(ErrorOf(env, "require('pack').pack(5)").find("bad format"), std::string::npos);
}

} // namespace
