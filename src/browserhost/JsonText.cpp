/*
 * Checks that a byte range is one well-formed JSON text by moving a single cursor forward over it,
 * building no values. The outer loop alternates between reading a value, with the containers that
 * open before it, and closing containers or stepping past a comma. A stack of opening brackets
 * takes the place of recursion. The helpers share the cursor and leave it just after what they
 * accepted; once one of them finds a breach of the grammar the whole check fails, so the cursor is
 * never wound back.
 */
#include "browserhost/JsonText.h"

#include <vector>

namespace kestrune {

namespace {

class Reader {
public:
    Reader(const unsigned char* begin, const unsigned char* end) : m_p(begin), m_end(end) {}

    // For [1,{"a":2}] the first round pushes '[' and reads 1, the comma leads to a second round
    // that pushes '{' and reads the name and 2, then '}' and ']' pop both entries and the cursor
    // must be at the end.
    bool text() {
        // The open arrays ('[') and objects ('{') around the value being read.
        std::vector<char> open;
        skipSpace();
        for (;;) {
            if (!valueOrOpening(open)) return false;
            // After a value: close containers, or go on to the next member or element.
            for (;;) {
                skipSpace();
                // With no container open the one value is complete, so a byte left over here is
                // trailing data.
                if (open.empty()) return m_p == m_end;
                const char closing = open.back() == '[' ? ']' : '}';
                if (take(closing)) {
                    open.pop_back();
                    continue;
                }
                if (!take(',')) return false;
                // A comma commits to another entry: {"a":1,} fails here for want of a name, and
                // [1,] fails in the next round, where ']' starts no value.
                if (open.back() == '{' && !memberName()) return false;
                skipSpace();
                break;
            }
        }
    }

private:
    bool atEnd() const { return m_p == m_end; }

    // Moves the cursor only on a match, so callers can try one character after another, or ignore
    // the result where the character is optional.
    bool take(char c) {
        if (atEnd() || *m_p != static_cast<unsigned char>(c)) return false;
        ++m_p;
        return true;
    }

    void skipSpace() {
        while (!atEnd() && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }

    // A scalar value; or openings of containers up to the first entry's scalar value or an empty
    // container, each opened one left on `open`.
    bool valueOrOpening(std::vector<char>& open) {
        for (;;) {
            if (atEnd()) return false;
            const unsigned char c = *m_p;
            if (c == '{' || c == '[') {
                ++m_p;
                skipSpace();
                // An empty container is a finished value and is never pushed, so text() does not
                // look for its closing bracket a second time.
                if (take(c == '{' ? '}' : ']')) return true;
                open.push_back(char(c));
                // Only the first member's name is read here; text() reads the later ones after
                // each comma.
                if (c == '{' && !memberName()) return false;
                skipSpace();
                continue;
            }
            switch (c) {
            case '"': ++m_p; return stringRest();
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            // Also refuses bytes that can start no value, since number() needs a digit after the
            // optional minus.
            default: return number();
            }
        }
    }

    // "name" then ':' (the opening quote not yet read).
    bool memberName() {
        skipSpace();
        if (!take('"') || !stringRest()) return false;
        skipSpace();
        return take(':');
    }

    // Does not look past the last letter: "truex" passes here and fails in text(), where 'x' is
    // neither a closing bracket, a comma nor the end.
    bool word(const char* literal) {
        for (const char* c = literal; *c; ++c)
            if (!take(*c)) return false;
        return true;
    }

    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool digits() {
        if (atEnd() || !isDigit(*m_p)) return false;
        while (!atEnd() && isDigit(*m_p)) ++m_p;
        return true;
    }

    // In "01" the zero alone is taken as the number, and text() then refuses the '1' left behind.
    // "-0.5e+3" passes through every optional part.
    bool number() {
        take('-');
        if (take('0')) {
            // No leading zeros.
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (!atEnd() && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }

    // The rest of a string after its opening quote.
    bool stringRest() {
        while (!atEnd()) {
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++m_p;
                if (atEnd()) return false;
                // The escaped character is consumed together with its backslash, so an escaped
                // quote cannot be taken for the end of the string.
                const unsigned char escaped = *m_p++;
                if (escaped == 'u') {
                    for (int i = 0; i < 4; ++i)
                        if (atEnd() || !isHex(*m_p++)) return false;
                } else if (escaped != '"' && escaped != '\\' && escaped != '/' && escaped != 'b' && escaped != 'f' &&
                           escaped != 'n' && escaped != 'r' && escaped != 't') {
                    return false;
                }
                continue;
            }
            if (c < 0x80) {
                ++m_p;
                continue;
            }
            if (!utf8Sequence()) return false;
        }
        return false;
    }

    // One multi-byte UTF-8 sequence: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
    bool utf8Sequence() {
        const unsigned char lead = *m_p;
        int more = 0;
        // These bounds hold for the second byte only; the loop's step widens them to 0x80-0xBF for
        // the rest. After 0xE0 the second byte starts at 0xA0, because E0 9F BF would spell U+07FF
        // in three bytes where two are enough.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead == 0xE0) more = 2, low = 0xA0;
        else if (lead == 0xED) more = 2, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) more = 2;
        else if (lead == 0xF0) more = 3, low = 0x90;
        else if (lead == 0xF4) more = 3, high = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
        else return false;
        ++m_p;
        for (int i = 0; i < more; ++i, low = 0x80, high = 0xBF) {
            if (atEnd() || *m_p < low || *m_p > high) return false;
            ++m_p;
        }
        return true;
    }

    const unsigned char* m_p;
    const unsigned char* m_end;
};

}  // namespace

bool JsonText::accepts(const char* data, std::size_t size) {
    // Read as unsigned because bytes from 0x80 up would be negative where char is signed, and
    // would fail the control-character test in strings.
    const auto* begin = reinterpret_cast<const unsigned char*>(data);
    return Reader(begin, begin + size).text();
}

}  // namespace kestrune
