// The words of a PDF page with their boxes (points from the page's top-left
// corner), read back with poppler: how the drawing tests see what a page
// shows.
#pragma once

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <string>
#include <vector>

struct PdfWord {
    std::string Text; // UTF-8
    double Left, Top, Right, Bottom;
};

// The words of the first page; none when the file is no PDF.
inline std::vector<PdfWord> PdfWords(const std::string& file)
{
    std::vector<PdfWord> words;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
    if (!doc || doc->pages() < 1)
        return words;
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    for (const auto& box : page->text_list()) {
        const auto utf8 = box.text().to_utf8();
        words.push_back({std::string(utf8.begin(), utf8.end()), box.bbox().left(), box.bbox().top(),
                         box.bbox().right(), box.bbox().bottom()});
    }
    return words;
}
