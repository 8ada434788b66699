#include "extract/page_tokens.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/line_reader.h"
#include "common/text_helpers.h"

namespace tovaro {

namespace {

constexpr std::size_t kLargestText = std::numeric_limits<std::uint32_t>::max();

std::size_t Count(std::string_view text, char c)
{
    std::size_t n = 0;
    for (const char *p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++n;
    return n;
}

} // namespace

void PageTokens::Cut(std::string_view utf8Page)
{
    text_.clear();
    starts_.clear();
    lastLine_ = {};
    unconvertible_.clear();
    utf8Page = utf8Page.substr(0, kLargestText);
    // The text is never longer than the page: trimming drops bytes and no character grows in Shift-JIS.
    text_.reserve(utf8Page.size());
    std::size_t lastLineStart = 0;
    ForEachLine(utf8Page, [&](std::string_view line) {
        lastLineStart = text_.size();
        const std::string_view trimmed = TrimView(line);
        const std::size_t missesBefore = unconvertible_.size();
        AppendUtf8ToSjis(trimmed, text_, unconvertible_, kMostUnconvertibleListed);
        for (std::size_t i = missesBefore; i < unconvertible_.size(); ++i)
            unconvertible_[i].utf8Offset += static_cast<std::size_t>(trimmed.data() - utf8Page.data());
        if (marking_ && missesBefore < unconvertible_.size())
            MarkLine(lastLineStart, missesBefore);
    });
    // The last line is both part of the page text and, on its own, the data line.
    const std::string_view text = text_.Bytes();
    lastLine_ = text.substr(lastLineStart);
    starts_.reserve(Count(text, '>') + 1);
    const char* const begin = text.data();
    const char* const end = begin + text_.size();
    for (const char* p = begin; p < end;) {
        const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
        if (gt == nullptr)
            gt = end;
        if (gt > p)
            starts_.push_back(static_cast<std::uint32_t>(p - begin));
        p = gt + 1;
    }
}

// Puts the marks in place of the "?" of the characters listed from `first` on, all on the line
// that begins at `lineStart`. A mark (2 bytes) is never longer than the character (at least 2
// bytes of UTF-8), so the text stays within the page's size.
void PageTokens::MarkLine(std::size_t lineStart, std::size_t first)
{
    std::string text = std::move(text_).Bytes(); // the buffer moves out and back, keeping its capacity
    const std::string line = text.substr(lineStart);
    text.resize(lineStart);
    std::size_t from = 0; // in `line`
    for (std::size_t i = first; i < unconvertible_.size(); ++i) {
        const std::size_t at = unconvertible_[i].sjisOffset - lineStart;
        text.append(line, from, at - from);
        unconvertible_[i].sjisOffset = text.size();
        text += UnconvertibleMark(i);
        from = at + 1;
    }
    text.append(line, from);
    text_ = SjisText(std::move(text));
}

std::string UnconvertibleMark(std::size_t index)
{
    // 188 trail bytes per lead byte: 0x40-0x7E, then 0x80-0xFC.
    const std::size_t trail = index % 188;
    return {static_cast<char>(0xF0 + index / 188), static_cast<char>(trail < 63 ? 0x40 + trail : 0x41 + trail)};
}

int UnconvertibleMarkIndex(std::string_view character)
{
    if (character.size() != 2)
        return -1;
    const auto lead = static_cast<unsigned char>(character[0]);
    const auto trail = static_cast<unsigned char>(character[1]);
    if (lead < 0xF0 || lead > 0xF9 || !IsTrailByte(trail))
        return -1;
    const int index = (lead - 0xF0) * 188 + (trail < 0x80 ? trail - 0x40 : trail - 0x41);
    return index < static_cast<int>(kMostUnconvertibleListed) ? index : -1;
}

SjisView PageTokens::operator[](std::size_t i) const
{
    const std::string_view rest = std::string_view(text_.Bytes()).substr(starts_[i]);
    return SjisView(rest.substr(0, std::min(rest.find('>'), rest.size())));
}

void PageTokens::Release()
{
    text_ = SjisText();
    std::vector<std::uint32_t>().swap(starts_);
    lastLine_ = {};
    std::vector<UnconvertibleChar>().swap(unconvertible_);
}

std::string CleanToken(SjisView token, std::string_view closing)
{
    return Trim(RemoveAll(TrimView(token.Bytes()), closing));
}

void ReleaseLargePageBuffers(PageBuffers& buffers)
{
    constexpr std::size_t kKeptBytes = 4u << 20;
    if (buffers.file.capacity() <= kKeptBytes && buffers.page.Capacity() <= kKeptBytes)
        return;
    std::string().swap(buffers.file);
    buffers.page.Release();
    buffers.dataItems.Reset({});
}

} // namespace tovaro
