// Descriptor tokens.
#include "config/DescriptorTokenizer.h"

// Bytes up to the next "[" are skipped, then bytes up to "]" are gathered; a "[" inside a token is
// kept as data, so "[a[b]" yields "a[b".
bool CDescriptorTokenizer::Next(std::string& token) {
    token.clear();
    if (!stream_)
        return false;
    using Traits = std::streambuf::traits_type;
    for (;;) {
        const Traits::int_type c = stream_->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof()))
            return false;
        if (Traits::to_char_type(c) == '[')
            break;
    }
    for (;;) {
        const Traits::int_type c = stream_->sbumpc();
        // This false looks like a plain end of stream to the caller; only EndedInsideToken tells
        // the two apart.
        if (Traits::eq_int_type(c, Traits::eof())) {
            endedInsideToken_ = true;
            token.clear();
            return false;
        }
        const char ch = Traits::to_char_type(c);
        if (ch == ']')
            return true;
        token.push_back(ch);
    }
}
