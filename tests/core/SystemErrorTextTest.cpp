#include "core/Localization.h"
#include "core/SystemErrorText.h"
#include "platform/UserDefaults.h"

#include "support/TempHome.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace kestrune;

namespace {

// What the program's file, disk and network work can meet: copies and moves onto cards and disks,
// FUSE disks whose driver died, network shares, sockets, the system running short.
const int kMetErrors[] = {
    ENOTCONN, ESTALE, ETIMEDOUT, ENOTEMPTY, EMFILE, EXDEV, ELOOP, ENOSPC, EIO, EACCES, EPERM, EROFS, ENOENT,
    EDQUOT, ENAMETOOLONG, EEXIST, ENOTDIR, EISDIR, EFBIG, ENODEV, ENXIO, EBUSY, ENFILE, EINVAL, EAGAIN,
    EWOULDBLOCK, EINTR, ENOMEM, ETXTBSY, EMLINK, ENOTSUP, EOPNOTSUPP, ENOSYS, ENOTTY, EOVERFLOW, EBADF, ENOLCK,
    EDEADLK, EREMOTEIO, ENOMEDIUM, EMEDIUMTYPE, EILSEQ, EUCLEAN, EBADMSG, ENODATA, ERANGE, E2BIG, ENOKEY,
    ENOLINK, ECOMM, ECONNREFUSED, ECONNRESET, ECONNABORTED, EHOSTUNREACH, EHOSTDOWN, ENETUNREACH, ENETDOWN,
    ENETRESET, EPIPE, ESHUTDOWN, EADDRINUSE, EADDRNOTAVAIL, ENOBUFS, EPROTO, ECANCELED,
};

struct ErrorText {
    int error;
    const char* text;
};

QStringList systemErrorLog;

void keepSystemErrorLog(QtMsgType, const QMessageLogContext&, const QString& message) { systemErrorLog.append(message); }

QString libraryWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The language is settled by the first text a process looks up; ctest runs each case in a
// process of its own.
void useLanguage(const char* language) {
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language)});
    ASSERT_EQ(Localization::shared().language(), language) << "run this case in a process of its own";
}

// Every error a user meets has a text of its own in the language, none the C library's English
// words; every other number reads as the general text with its number, and its C library words
// go to the log, once.
void checkEveryError(const QString& general, const QList<ErrorText>& named) {
    systemErrorLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepSystemErrorLog);
    for (const ErrorText& e : named) EXPECT_EQ(systemErrorText(e.error), QString::fromUtf8(e.text)) << e.error;

    QSet<int> met;
    QHash<QString, int> owners;
    for (int error : kMetErrors) {
        met.insert(error);
        const QString text = systemErrorText(error);
        EXPECT_FALSE(text.isEmpty()) << error;
        EXPECT_NE(text, libraryWords(error)) << error << " " << text.toStdString();
        EXPECT_FALSE(text.startsWith(general.section(u'%', 0, 0))) << error << ": no text of its own";
        // One text a meaning: only the numbers the system itself gives twice share one.
        if (owners.contains(text)) EXPECT_EQ(owners.value(text), error) << text.toStdString();
        owners.insert(text, error);
    }

    for (int error = 1; error < 134; ++error) {
        if (met.contains(error)) continue;
        EXPECT_EQ(systemErrorText(error), QString(general).replace("%@", Localization::shared().number(error)));
    }
    (void)systemErrorText(EXFULL);
    qInstallMessageHandler(previous);
    EXPECT_EQ(systemErrorLog.filter(libraryWords(EXFULL)).size(), 1) << systemErrorLog.join('\n').toStdString();
    for (const QString& line : systemErrorLog) EXPECT_TRUE(line.startsWith("Kestrune: system error ")) << line.toStdString();
}

}  // namespace

TEST(SystemErrorText, EveryErrorAUserMeetsReadsInGerman) {
    test::TempHome home;
    useLanguage("de");
    checkEveryError("Unerwarteter Systemfehler (Nummer %@)",
                    {{ENOTCONN, "Der Datenträger oder die Verbindung ist nicht mehr erreichbar"},
                     {ESTALE, "Die Netzwerkfreigabe kennt diese Datei nicht mehr; verbinde die Freigabe neu"},
                     {ETIMEDOUT, "Der Datenträger oder Server hat nicht rechtzeitig geantwortet"},
                     {ENOTEMPTY, "Der Ordner ist nicht leer"},
                     {EMFILE, "Zu viele Dateien gleichzeitig geöffnet"},
                     {EXDEV, "Quelle und Ziel liegen auf verschiedenen Datenträgern"},
                     {ELOOP, "Zu viele symbolische Verknüpfungen (eine verweist vielleicht auf sich selbst)"},
                     {ENOSPC, "Kein Platz mehr auf dem Gerät"},
                     {ECONNREFUSED, "Der Server hat die Verbindung abgelehnt"},
                     {EXFULL, "Unerwarteter Systemfehler (Nummer 54)"}});
}

TEST(SystemErrorText, EveryErrorAUserMeetsReadsInFrench) {
    test::TempHome home;
    useLanguage("fr");
    checkEveryError("Erreur système inattendue (numéro %@)",
                    {{ENOTCONN, "Le disque ou la connexion n’est plus accessible"},
                     {ESTALE, "Le partage réseau ne reconnaît plus ce fichier ; reconnectez le partage"},
                     {ETIMEDOUT, "Le disque ou le serveur n’a pas répondu à temps"},
                     {ENOTEMPTY, "Le dossier n’est pas vide"},
                     {EMFILE, "Trop de fichiers ouverts en même temps"},
                     {EXDEV, "La source et la destination sont sur des disques différents"},
                     {ELOOP, "Trop de liens symboliques (un lien pointe peut-être vers lui-même)"},
                     {ENOSPC, "Plus d'espace disponible sur le périphérique"},
                     {ECONNREFUSED, "Le serveur a refusé la connexion"},
                     {EXFULL, "Erreur système inattendue (numéro 54)"}});
}
