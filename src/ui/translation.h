// The language the window's texts are shown in. The texts are written in Chinese, which needs no
// translation; on a system whose language is another, they are shown in English from the translation built
// into the program (share/translations/mivuno_en.ts). GUI thread, with the application object made.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::ui {

enum class Language { chinese, english };

// Chinese for a locale name that begins with "zh" (zh_CN, zh_TW, zh), English for every other.
Language languageOf(std::string_view localeName);

// The locale name the window follows: MIVUNO_LANGUAGE when it is set (the tests choose the language by it),
// else the system's (QLocale::system()).
std::string windowLocaleName();

// Shows the program's texts made from now on in language (see shownText); false when the English
// translation cannot be loaded, and the texts stay Chinese.
bool useLanguage(Language language);

}  // namespace mivuno::ui
