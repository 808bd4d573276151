#include "api_error.h"

#include <nlohmann/json.hpp>

#include "library_errors.h"

namespace cqcut::server {

using program::ExitInvalid;
using program::ExitRefused;

ApiError FromProgramError(const program::ProgramError& e) {
    ApiError a;
    a.message = e.what();
    a.path = e.Place().path;
    if (e.ExitStatus() == ExitInvalid) {
        a.status = e.Place().Syntax() ? 400 : 422;
        a.line = e.Place().line;
        a.column = e.Place().column;
    } else if (e.ExitStatus() == ExitRefused) {
        a.status = 422;
        a.libraryCode = e.LibraryCode();
    } else {
        a.status = 500;
    }
    return a;
}

std::string ErrorObjectJson(const ApiError& e) {
    nlohmann::ordered_json j;
    j["status"] = e.status;
    j["message"] = e.message;
    j["path"] = e.path;
    if (e.line > 0) {
        j["line"] = e.line;
        j["column"] = e.column;
    }
    if (e.libraryCode != 0) {
        j["code"] = e.libraryCode;
        const char* text = program::LibraryErrorText(e.libraryCode);
        j["text"] = text ? text : "unknown error";
    }
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ErrorJson(const ApiError& e) { return "{\"error\":" + ErrorObjectJson(e) + "}\n"; }

const char* StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

}  // namespace cqcut::server
