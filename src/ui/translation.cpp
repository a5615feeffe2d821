/*
 * The language is switched by installing or removing a single QTranslator on the application.
 */
#include "ui/translation.h"

#include "platform/environment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace mivuno::ui {
namespace {

// Where the build puts the English translation among the program's resources.
constexpr const char* kEnglishTranslation = ":/mivuno/translations/mivuno_en.qm";

QTranslator& english() {
    // Parented to the application object that exists at the first call, so that object must be
    // made before then.
    static QTranslator* translator = new QTranslator(QCoreApplication::instance());
    return *translator;
}

}  // namespace

Language languageOf(std::string_view localeName) {
    // Case matters, and a name shorter than two characters is accepted: "z" or an empty name gives
    // English.
    return localeName.substr(0, 2) == "zh" ? Language::chinese : Language::english;
}

std::string windowLocaleName() {
    if (std::optional<std::string> chosen = platform::environmentValue("MIVUNO_LANGUAGE")) return *chosen;
    return QLocale::system().name().toStdString();
}

bool useLanguage(Language language) {
    QTranslator& translator = english();
    // Removed first in every case: Chinese needs no translator, and repeated calls for English do
    // not install it twice.
    QCoreApplication::removeTranslator(&translator);
    if (language == Language::chinese) return true;
    // The translation is loaded once and kept; after a failed load the next call tries again.
    if (translator.isEmpty() && !translator.load(QString::fromLatin1(kEnglishTranslation))) return false;
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace mivuno::ui
