/*
 * Decides whether text from outside is a document in the strict XML subset the program writes, and
 * only then hands it to the framework's parser. WellFormedness is a recursive-descent reader over
 * the UTF-8 bytes, with one cursor. check() reads the prolog through skipMisc, then the root
 * through element(). element() calls content(), which calls element() again for each child, and
 * then check() reads the trailing misc. Every step returns false at its first error, and the whole
 * check stops there. A depth counter, raised on entry to each element, bounds both the nesting and
 * the recursion.
 */
#include "XmlText.h"

#include <string_view>
#include <vector>

namespace kivane
{
namespace
{
    /** A strict reader over the UTF-8 bytes of a document; bytes of 0x80 and above are taken as
        parts of name or text characters (the text is known to be valid UTF-8). */
    class WellFormedness
    {
    public:
        // Holds a view, not a copy, so the bytes must outlive the check. Each object serves one
        // check only, since the cursor and the depth are never reset.
        explicit WellFormedness (std::string_view textToCheck) : text (textToCheck) {}

        // The cursor must land on the very end, so any bytes after the root fail: a second
        // element, a processing instruction or stray text.
        bool check()
        {
            if (!skipMisc (true))
                return false;

            if (!element())
                return false;

            return skipMisc (false) && at == text.size();
        }

    private:
        std::string_view text;
        size_t at = 0;
        int depth = 0;

        bool atEnd() const { return at >= text.size(); }
        // Past the end this gives '\0', which is neither space, name start nor any expected
        // punctuation, so every loop and test stops there without its own bounds check.
        char peek (size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
        // substr clips at the end of the text, so a string cut short by the end compares unequal.
        bool startsWith (std::string_view s) const { return text.substr (at, s.size()) == s; }

        static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        static bool isNameStart (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
                   || static_cast<unsigned char> (c) >= 0x80;
        }

        // Names are ASCII letters, digits, '_', ':', '-' and '.', plus any byte from 0x80 up; a
        // digit, '-' or '.' may not start one.
        static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

        bool skipSpace()
        {
            const auto start = at;

            while (!atEnd() && isSpace (peek()))
                ++at;

            // True when at least one space was skipped; element() needs this before each
            // attribute.
            return at > start;
        }

        /** Moves past the next occurrence of the terminator, or fails at the end of the text. */
        bool skipPast (std::string_view terminator)
        {
            // On success the cursor lands just after the terminator; when the terminator is never
            // found the cursor stays put and the whole check fails.
            const auto found = text.find (terminator, at);

            if (found == std::string_view::npos)
                return false;

            at = found + terminator.size();
            return true;
        }

        /** White space and comments, and before the root processing instructions too. */
        bool skipMisc (bool beforeRoot)
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("<!--"))
                {
                    at += 4;

                    if (!skipPast ("-->"))
                        return false;
                }
                else if (beforeRoot && startsWith ("<?"))
                {
                    at += 2;

                    // A processing instruction needs a target name right after "<?"; the XML
                    // declaration passes as one, and nothing inside it is examined.
                    if (!name() || !skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        bool name (std::string_view* result = nullptr)
        {
            const auto start = at;

            // Fails without moving the cursor when no name starts here; when result is given, it
            // views the name's bytes inside the text.
            if (!isNameStart (peek()))
                return false;

            while (!atEnd() && isNameChar (peek()))
                ++at;

            if (result != nullptr)
                *result = text.substr (start, at - start);

            return true;
        }

        /** "&" has been seen: a predefined entity or a character reference, up to its ";". */
        bool reference()
        {
            ++at;

            // Only the five predefined entities are accepted by name; any other name after '&'
            // falls through and fails at the '#' test.
            for (auto entity : { "lt;", "gt;", "amp;", "apos;", "quot;" })
            {
                if (startsWith (entity))
                {
                    at += std::string_view (entity).size();
                    return true;
                }
            }

            if (peek() != '#')
                return false;

            ++at;
            // Only a lowercase x marks hexadecimal, so "&#X41;" finds no digit and fails.
            const auto hex = peek() == 'x';

            if (hex)
                ++at;

            unsigned long value = 0;
            int digits = 0;

            for (;; ++at, ++digits)
            {
                const auto c = peek();
                int digit = -1;

                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;

                if (digit < 0)
                    break;

                value = value * (hex ? 16u : 10u) + static_cast<unsigned long> (digit);

                // Checking after each digit keeps the value at most 0x10ffff before the next
                // multiply, so it cannot overflow; "&#x110000;" fails on its sixth digit.
                if (value > 0x10ffff)
                    return false;
            }

            if (digits == 0 || peek() != ';')
                return false;

            ++at;
            // "&#65;" gives 65 and passes; "&#0;" and "&#xD800;" fail here, and "&#;" already
            // failed for lack of digits.
            return value != 0 && (value < 0xd800 || value > 0xdfff);
        }

        bool attributeValue()
        {
            const auto quote = peek();

            if (quote != '"' && quote != '\'')
                return false;

            ++at;

            // A raw '<' is refused and each '&' must begin a valid reference; the other quote
            // character may appear freely.
            while (!atEnd() && peek() != quote)
            {
                if (peek() == '<')
                    return false;

                if (peek() == '&')
                {
                    if (!reference())
                        return false;
                }
                else
                {
                    ++at;
                }
            }

            // The text ended before the closing quote.
            if (atEnd())
                return false;

            ++at;
            return true;
        }

        bool element()
        {
            // depth counts the open elements including this one, so with maxOutsideXmlDepth at 32
            // the 33rd nested level fails.
            if (peek() != '<' || ++depth > maxOutsideXmlDepth)
                return false;

            ++at;
            std::string_view tag;

            if (!name (&tag))
                return false;

            // The attribute names seen so far; each new name is compared with all of them, so a
            // repeated name fails.
            std::vector<std::string_view> attributes;

            for (;;)
            {
                const auto spaced = skipSpace();

                if (startsWith ("/>"))
                {
                    at += 2;
                    --depth;
                    return true;
                }

                if (peek() == '>')
                {
                    ++at;
                    break;
                }

                std::string_view attribute;

                // An attribute must follow white space, so <a b='1'c='2'> fails at c.
                if (!spaced || !name (&attribute))
                    return false;

                for (const auto& seen : attributes)
                    if (seen == attribute)
                        return false;

                attributes.push_back (attribute);
                skipSpace();

                if (peek() != '=')
                    return false;

                ++at;
                skipSpace();

                if (!attributeValue())
                    return false;
            }

            // After '>', the content runs up to this element's own closing tag; nested elements
            // recurse through content() and element().
            if (!content())
                return false;

            // content() stopped at "</".
            at += 2;
            std::string_view closing;

            // The closing name must match the opening one byte for byte; space may come before '>'
            // but not right after "</".
            if (!name (&closing) || closing != tag)
                return false;

            skipSpace();

            if (peek() != '>')
                return false;

            ++at;
            --depth;
            return true;
        }

        bool content()
        {
            for (;;)
            {
                // Reaching the end inside an element means the element was never closed.
                if (atEnd())
                    return false;

                const auto c = peek();

                if (c == '&')
                {
                    if (!reference())
                        return false;
                }
                else if (c != '<')
                {
                    // Text bytes, including '>' and any byte from 0x80 up, pass unchecked.
                    ++at;
                }
                else if (startsWith ("</"))
                {
                    return true;
                }
                else if (startsWith ("<!--"))
                {
                    at += 4;

                    if (!skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    at += 9;

                    if (!skipPast ("]]>"))
                        return false;
                }
                else if (!element())
                {
                    // Any other '<' must open a child element; "<?" and "<!DOCTYPE" fail here
                    // because name() refuses '?' and '!'.
                    return false;
                }
            }
        }
    };
} // namespace

bool isWellFormedXml (const juce::String& text)
{
    // The string's bytes and their count give the view an explicit length.
    const auto* utf8 = text.toRawUTF8();
    return WellFormedness ({ utf8, text.getNumBytesAsUTF8() }).check();
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    // The framework parser never sees text that fails the check; its own null for text it cannot
    // parse is passed through.
    if (!isWellFormedXml (text))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace kivane
