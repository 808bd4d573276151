// The files of the web page, built into the binary (embed_assets.cmake
// makes them from server/web/).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace cqcut::server {

struct WebAsset {
    const char* path;         // URL path: "/" for index.html, "/app.js"
    const char* contentType;  // with the charset for text
    const char* data;
    std::size_t size;
    std::string_view Bytes() const { return {data, size}; }
};

std::span<const WebAsset> WebAssets();

}  // namespace cqcut::server
