#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quill::clip {

// The plain text of an RTF document as UTF-8, or nothing when the data does not begin
// with "{\rtf". Paragraph and line breaks become line feeds and tabs tabs; table cells
// are separated by tabs and rows end with a line feed; pictures, objects, headers,
// footers, footnotes and the document's tables and properties are left out. 8-bit text
// is read in the code page of its font or, failing that, of the document (\ansicpg,
// Windows-1252 by default). The line feed of a final paragraph mark is dropped, so that
// a copied sentence reads as that sentence. Damaged or truncated RTF gives the text read
// up to the damage.
std::optional<std::string> rtf_to_text(std::span<const std::uint8_t> rtf);

}  // namespace quill::clip
