#pragma once

namespace kestrune {

// Qt's own texts (the folder chooser's title, "Look in:", "Choose", its menus and column heads) in
// the interface language, from the toolkit's translation files. Installed once per run, before the
// first such dialog; English needs none, and without the files the texts stay English.
void installToolkitTranslations();

}  // namespace kestrune
