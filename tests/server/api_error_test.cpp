// The HTTP status and the JSON of an error: whose fault it is, and the
// command line's message with the value's path.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api_error.h"
#include "exit_codes.h"

namespace {

using namespace cqcut::server;
using cqcut::program::InputPlace;
using cqcut::program::ProgramError;

TEST(ApiError, StatusOfEachKindOfFailure) {
    struct Case {
        ProgramError error;
        int status;
    };
    const Case cases[] = {
        {ProgramError(cqcut::program::ExitInvalid, "-:2:5: syntax error", 0, InputPlace{"", 2, 5}), 400},
        {ProgramError(cqcut::program::ExitInvalid, "-: parts[1].length: 0 is out of range", 0,
                      InputPlace{"parts[1].length"}),
         422},
        {ProgramError(cqcut::program::ExitInvalid, "-: parts: no part to cut", 0, InputPlace{"parts"}), 422},
        {ProgramError(cqcut::program::ExitRefused, "-: the library refused the task: error 21: No parts fit", 21),
         422},
        {ProgramError(cqcut::program::ExitFailure, "-: internal error"), 500},
    };
    for (const Case& c : cases) {
        const ApiError e = FromProgramError(c.error);
        EXPECT_EQ(e.status, c.status) << c.error.what();
        EXPECT_EQ(e.message, c.error.what());
        EXPECT_EQ(e.path, c.error.Place().path);
    }
}

TEST(ApiError, JsonOfASyntaxError) {
    const ApiError e = FromProgramError(
        ProgramError(cqcut::program::ExitInvalid, "-:2:5: syntax error", 0, InputPlace{"", 2, 5}));
    EXPECT_EQ(ErrorJson(e),
              "{\"error\":{\"status\":400,\"message\":\"-:2:5: syntax error\",\"path\":\"\",\"line\":2,"
              "\"column\":5}}\n");
}

TEST(ApiError, JsonOfARefusalCarriesTheLibrarysCodeAndText) {
    const ApiError e = FromProgramError(ProgramError(cqcut::program::ExitRefused, "-: refused", 11));
    const nlohmann::json j = nlohmann::json::parse(ErrorJson(e))["error"];
    EXPECT_EQ(j["status"], 422);
    EXPECT_EQ(j["code"], 11);
    EXPECT_EQ(j["text"], "No any suitable stocks defined,\ror Gripping/End-zone is too long");
    EXPECT_FALSE(j.contains("line"));
}

TEST(ApiError, InvalidUtf8InAMessageStaysValidJson) {
    ApiError e;
    e.status = 422;
    e.message = "name \xff\xfe";
    EXPECT_NO_THROW(nlohmann::json::parse(ErrorJson(e)));
}

}  // namespace
