/*
 * Builds the status line and headers of an HTTP/1.1 answer as raw bytes, ending in the blank line,
 * so the caller writes the body right after it. The caller's extra headers go first, in the order
 * given, then the type, the length and the fixed protective headers. A default content security
 * policy is added only when the extras carry none of their own.
 */
#include "web/HttpResponse.h"

namespace {

// Any status not listed gets the generic phrase "Error", so the status line is always well formed.
QByteArray reason(int status) {
    switch (status) {
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 421:
            return "Misdirected Request";
        case 426:
            return "Upgrade Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

}  // namespace

const QByteArray kPageSecurity =
    "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'; "
    "base-uri 'none'";
// Allows nothing from anywhere but inline styles, for a page that loads no files of its own.
const QByteArray kSignInSecurity =
    "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; form-action 'self'; "
    "base-uri 'none'";

QByteArray httpResponseHead(int status, const QByteArray& type, qsizetype bodySize, bool keepAlive,
                            bool secure, const QList<QPair<QByteArray, QByteArray>>& extra) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    bool ownSecurity = false;
    for (const auto& [name, value] : extra) {
        // A cookie given over HTTPS, to the browser or to the proxy, is kept to HTTPS.
        const bool secureCookie = secure && name == "Set-Cookie" && !value.contains("; Secure");
        // Example over HTTPS: "sid=x; HttpOnly" goes out as "sid=x; HttpOnly; Secure"; a value
        // already holding "; Secure" is left as it is.
        head += name + ": " + value + (secureCookie ? "; Secure\r\n" : "\r\n");
        ownSecurity = ownSecurity || name == "Content-Security-Policy";
    }
    if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
    // Written even for an empty body, as 0, so a kept-alive connection knows where the next answer
    // starts.
    head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    head +=
        "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
        "Referrer-Policy: same-origin\r\nX-Frame-Options: DENY\r\n";
    if (!ownSecurity) head += "Content-Security-Policy: " + kPageSecurity + "\r\n";
    if (secure) head += "Strict-Transport-Security: max-age=31536000\r\n";
    // The doubled CRLF ends the head; the body, if any, follows directly.
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}
