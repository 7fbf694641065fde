/*
 * Feeds raw bytes to llhttp and reports each request to a listener in steps: the head, the body
 * pieces as they come, the end. The callbacks collect the head across calls and set flags, which
 * feed() reads after llhttp_execute() returns to choose its outcome. A listener that answers false
 * stops the parser for good. After a set number of requests in one feed the parser yields and
 * keeps the unread bytes; resume() must then come before new bytes are fed, or requests would be
 * read out of order.
 */
#include "jobserver/RequestParser.h"

#include <llhttp.h>

#include <string>

namespace kestrune {

// The parser holds pointers to settings and to this object, so an Impl must stay at one address;
// RequestParser keeps it on the heap.
struct RequestParser::Impl {
    explicit Impl(Listener& l) : listener(l) {
        llhttp_settings_init(&settings);
        settings.on_message_begin = &Impl::messageBegin;
        settings.on_url = &Impl::url;
        settings.on_header_field = &Impl::headerField;
        settings.on_header_value = &Impl::headerValue;
        settings.on_headers_complete = &Impl::headersComplete;
        settings.on_body = &Impl::body;
        settings.on_message_complete = &Impl::messageComplete;
        llhttp_init(&parser, HTTP_REQUEST, &settings);
        parser.data = this;
    }

    static Impl& of(llhttp_t* p) { return *static_cast<Impl*>(p->data); }

    // Stops parsing from a data callback (where only 0, -1 and HPE_USER are allowed).
    int stopData() {
        stopped = true;
        return HPE_USER;
    }

    // Counts the bytes of the target, field names and values, not the separators. Callers check
    // before storing a piece, so a head of exactly kMaxHeadBytes passes and one byte more is
    // refused.
    bool countHead(std::size_t n) {
        headBytes += n;
        return headBytes <= kMaxHeadBytes;
    }

    static int messageBegin(llhttp_t* p) {
        Impl& self = of(p);
        self.head = HttpRequest{};
        self.headBytes = 0;
        // Makes the first field name open a new entry.
        self.lastWasValue = true;
        self.inHead = true;
        self.inMessage = true;
        return HPE_OK;
    }

    static int url(llhttp_t* p, const char* at, std::size_t n) {
        Impl& self = of(p);
        if (!self.countHead(n)) return self.tooLarge(p);
        self.head.target.append(at, n);
        return HPE_OK;
    }

    // llhttp may split a field name or value across calls; a name part after a value starts a new field.
    static int headerField(llhttp_t* p, const char* at, std::size_t n) {
        Impl& self = of(p);
        if (!self.countHead(n)) return self.tooLarge(p);
        // For a name arriving as "Ho" and "st", the first piece adds an entry and the second
        // extends it.
        if (self.lastWasValue) {
            if (self.head.headers.size() >= kMaxHeaderFields) return self.tooLarge(p);
            self.head.headers.emplace_back();
        }
        self.head.headers.back().first.append(at, n);
        self.lastWasValue = false;
        return HPE_OK;
    }

    static int headerValue(llhttp_t* p, const char* at, std::size_t n) {
        Impl& self = of(p);
        if (!self.countHead(n)) return self.tooLarge(p);
        self.head.headers.back().second.append(at, n);
        self.lastWasValue = true;
        return HPE_OK;
    }

    // Leaves stopped unset, so feed() reports an oversized head as malformed.
    int tooLarge(llhttp_t* p) {
        llhttp_set_error_reason(p, "request head too large");
        return HPE_USER;
    }

    static int headersComplete(llhttp_t* p) {
        Impl& self = of(p);
        self.inHead = false;
        self.head.method = llhttp_method_name(static_cast<llhttp_method_t>(p->method));
        // Stays empty without a Content-Length, so the listener can tell an undeclared length, as
        // with a chunked body, from a declared 0.
        std::optional<std::uint64_t> declared;
        if (p->flags & F_CONTENT_LENGTH) declared = p->content_length;
        if (!self.listener.onRequestHead(std::move(self.head), declared)) {
            self.stopped = true;
            return HPE_PAUSED;
        }
        return HPE_OK;
    }

    static int body(llhttp_t* p, const char* at, std::size_t n) {
        Impl& self = of(p);
        if (!self.listener.onRequestBody(std::string_view(at, n))) return self.stopData();
        return HPE_OK;
    }

    static int messageComplete(llhttp_t* p) {
        Impl& self = of(p);
        self.inMessage = false;
        if (!self.listener.onRequestEnd(llhttp_should_keep_alive(p) != 0)) {
            self.stopped = true;
            return HPE_PAUSED;
        }
        if (++self.completedThisFeed >= kMaxRequestsPerFeed) {
            // Tells feed() that this pause is the parser's own and can be resumed, unlike one
            // asked for by the listener.
            self.yielding = true;
            return HPE_PAUSED;
        }
        return HPE_OK;
    }

    Listener& listener;
    llhttp_settings_t settings{};
    llhttp_t parser{};
    HttpRequest head;
    std::size_t headBytes = 0;
    bool lastWasValue = true;
    // Both flags are false between requests. inHead ends with the header section, inMessage with
    // the whole request.
    bool inHead = false;
    bool inMessage = false;
    bool stopped = false;
    bool yielding = false;
    int completedThisFeed = 0;
    std::string leftover;  // what a yielded feed did not parse yet
};

RequestParser::RequestParser(Listener& listener) : m_impl(std::make_unique<Impl>(listener)) {}

RequestParser::~RequestParser() = default;

RequestParser::Outcome RequestParser::feed(const char* data, std::size_t size) {
    Impl& impl = *m_impl;
    // The flag is never cleared, so every later feed ends here.
    if (impl.stopped) return Outcome::stopped;
    impl.completedThisFeed = 0;
    const char* end = data + size;
    while (data < end) {
        const llhttp_errno_t status = llhttp_execute(&impl.parser, data, std::size_t(end - data));
        // Has to come before the status checks: a body callback stops with HPE_USER, which would
        // otherwise be reported as malformed.
        if (impl.stopped) return Outcome::stopped;
        if (status == HPE_OK) return Outcome::needMore;
        if (status == HPE_PAUSED && impl.yielding) {
            impl.yielding = false;
            const char* resumeAt = llhttp_get_error_pos(&impl.parser);
            llhttp_resume(&impl.parser);
            // The pause fell on the last byte, so nothing is left over and the caller has no need
            // to resume.
            if (!resumeAt || resumeAt >= end) return Outcome::needMore;
            // Copied, because the caller's buffer need not outlive this call.
            impl.leftover.assign(resumeAt, end);
            return Outcome::yielded;
        }
        if (status != HPE_PAUSED_UPGRADE) return Outcome::malformed;
        // No protocol upgrade is offered: what follows is read as further HTTP requests.
        const char* resumeAt = llhttp_get_error_pos(&impl.parser);
        llhttp_resume_after_upgrade(&impl.parser);
        data = resumeAt ? resumeAt : end;
    }
    return Outcome::needMore;
}

RequestParser::Outcome RequestParser::resume() {
    // Moved to a local because feed() may assign leftover anew when it yields again, while these
    // bytes are its input. A moved-from string has unspecified contents, hence the clear().
    const std::string rest = std::move(m_impl->leftover);
    m_impl->leftover.clear();
    return feed(rest.data(), rest.size());
}

bool RequestParser::inHead() const { return m_impl->inHead; }

bool RequestParser::inMessage() const { return m_impl->inMessage; }

}  // namespace kestrune
