#pragma once

#include <QString>

// The pictures that the panels' style sheets name ("image: url(...png)") are decoded when they
// are first painted, and once per file for the whole run: every label that shows the same
// picture shares one decoded copy. Without this each label decodes its own copy each time it is
// polished, hidden panels included, which took most of the start-up and of its memory.
namespace SharedPictures {

// Makes every icon made from a PNG file, style-sheet pictures among them, use the shared
// pictures. Call once before the first widget is built; later calls do nothing.
void install();

// Whether the picture in fileName has been decoded so far.
bool isDecoded(const QString &fileName);

} // namespace SharedPictures
