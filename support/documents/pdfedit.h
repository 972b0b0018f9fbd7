// Two changes of a PDF file on disk, each saved in place: a picture drawn
// onto the last page (a signature onto an archived document), and the
// pages of a second file appended (the receipts of a day gathered into one
// document).
//
// Each call makes a PDF library instance of its own and lets it go on
// every path; nothing is kept between calls. Failures go to PdfErrorBox
// (silent unless the boxes are switched on); callers log from the result.
// Every failure before the save leaves the file as it was, and the save
// itself replaces the file as a whole.
#pragma once

#include <string>

// Draws the image file (PNG, JPEG, BMP ...) onto the last page of the PDF
// file with its top-left corner at left, top (points from the page's
// visible top-left corner, y downwards), height points high and as wide as
// its aspect ratio makes it; transparent keeps the picture's transparency.
// The position is not checked against the page. False when the PDF or the
// image does not load ("Failed to load PDF: ", "Failed to load image: "),
// the image has no size ("Zero size image: "), the drawing or the save
// fails.
bool DrawImageIntoPdf(const std::u16string& pdf_file, const std::u16string& image_file, bool transparent,
                      double left, double top, double height);

// Appends the pages of other_file after those of master_file and saves
// master_file; other_file is never written. False when either does not
// load ("Failed to load PDF: "), the merge fails or the save fails.
bool MergePdfDocuments(const std::u16string& master_file, const std::u16string& other_file);
