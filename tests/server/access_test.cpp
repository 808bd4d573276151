// Who may use the server: which hosts are loopback, the token and its
// comparison, the Host header of a server without a token.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "access.h"
#include "exit_codes.h"

namespace {

using namespace cqcut::server;

TEST(Access, LoopbackHosts) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},     {"127.1.2.3", true},    {"localhost", true},    {"::1", true},
        {"[::1]", true},         {"::ffff:127.0.0.1", true},
        {"0.0.0.0", false},      {"::", false},          {"[::]", false},        {"10.0.0.1", false},
        {"128.0.0.1", false},    {"192.168.1.5", false}, {"::ffff:10.0.0.1", false},
        {"localhost.example", false}, {"", false},       {"example.com", false},
    };
    for (const auto& [host, loopback] : cases) EXPECT_EQ(IsLoopback(host), loopback) << host;
}

TEST(Access, HostHeaders) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1:8080", true}, {"127.0.0.1", true},       {"localhost:1", true},     {"[::1]:8080", true},
        {"[::1]", true},          {"evil.example", false},   {"evil.example:8080", false},
        {"127.0.0.1.nip.io:80", false}, {"[::1", false},     {"::1", false},            {"", false},
    };
    for (const auto& [host, ok] : cases) EXPECT_EQ(LoopbackHostHeader(host), ok) << host;
}

TEST(Access, BearerToken) {
    const std::string token = "0123456789abcdef0123";
    const std::pair<std::string, bool> cases[] = {
        {"Bearer " + token, true},
        {"bearer " + token, true},
        {"Bearer  " + token + " ", true},
        {"Bearer " + token + "x", false},
        {"Bearer " + token.substr(1), false},
        {"Bearer " + token.substr(0, token.size() - 1) + "4", false},
        {"Bearer ", false},
        {"Basic " + token, false},
        {token, false},
        {"", false},
    };
    for (const auto& [header, ok] : cases) EXPECT_EQ(TokenMatches(header, token), ok) << header;
}

class TokenFile : public ::testing::Test {
protected:
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("cqcut_token_test_" + std::to_string(::getpid()));
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(TokenFile, FirstLineTrimmed) {
    Write("  s3cret-token-of-20-chars \nsecond line\n");
    EXPECT_EQ(ReadToken(path.string()), "s3cret-token-of-20-chars");
}

TEST_F(TokenFile, RefusedWhenShortOrMissing) {
    Write("short\n");
    EXPECT_THROW(ReadToken(path.string()), cqcut::program::ProgramError);
    Write("\n0123456789abcdef\n");  // the token must be on the first line
    EXPECT_THROW(ReadToken(path.string()), cqcut::program::ProgramError);
    std::filesystem::remove(path);
    EXPECT_THROW(ReadToken(path.string()), cqcut::program::ProgramError);
}

}  // namespace
