/*
 * Turns JSON values and raw bytes into output text.
 */
#include "platform/Json.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

namespace baselift::cli {

std::string JsonText(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // As unsigned char, b >> 4 stays within 0 to 15; a negative char would index before the table.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    std::string out;
    // Passing true pumps all input inside the constructor, so out is complete here; source owns
    // and deletes the encoder and sink.
    CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size(), true,
                                  new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), false));
    return out;
}

}  // namespace baselift::cli
