/*
 * Turns a status and a JSON body into the bytes of an HTTP/1.1 response, added behind whatever the
 * caller's buffer already holds. The request being answered decides two things: its Origin whether
 * access-control fields are written, its method whether the body is sent. A fixed answer that
 * needs no request covers input that could not be parsed. The escape function is for text placed
 * between the quotes of a JSON string.
 */
#include "jobserver/HttpReply.h"

#include <charconv>

namespace kestrune {

namespace {
constexpr std::string_view kExtensionOriginPrefix = "chrome-extension://";
}  // namespace

const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
    }
}

void HttpReply::appendTo(std::string& out, const HttpRequest& request) const {
    // Twenty digits hold the largest 64-bit size, so neither to_chars call can run out of room and
    // its error code is not looked at.
    char number[24];
    out += "HTTP/1.1 ";
    auto end = std::to_chars(number, number + sizeof number, status).ptr;
    out.append(number, end);
    out += ' ';
    out += reasonPhrase(status);
    out += "\r\nContent-Type: application/json\r\n";
    // substr stops at the end of a shorter Origin, which then simply compares unequal. The match
    // is case-sensitive.
    if (const std::string* origin = request.header("Origin");
        origin && std::string_view(*origin).substr(0, kExtensionOriginPrefix.size()) == kExtensionOriginPrefix) {
        out += "Access-Control-Allow-Origin: ";
        out += *origin;
        out += "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
               "Access-Control-Allow-Headers: Content-Type\r\n";
    }
    out += "Content-Length: ";
    end = std::to_chars(number, number + sizeof number, body.size()).ptr;
    out.append(number, end);
    out += "\r\n\r\n";
    // A HEAD answer keeps its Content-Length but sends no body, so the next response stays in frame.
    if (request.method != "HEAD") out += body;
}

std::string_view HttpReply::malformedRequest() {
    return "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                // Other control characters would make the body invalid JSON.
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                // For 0x1f the two digits are 1 and f.
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

}  // namespace kestrune
