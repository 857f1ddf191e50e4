#include "app/StatusReport.h"

#include "app/Controller.h"
#include "app/SessionLimits.h"

namespace velmora {

namespace {

// Enough for every status line the program writes with a long application name in it.
constexpr qsizetype kMaxMessage = 512;

QString oneLine(const QString& text) {
    QString line = text.left(kMaxMessage);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    // Cutting may have split a surrogate pair: drop the lone half rather than send invalid UTF-8.
    if (!line.isEmpty() && line.back().isHighSurrogate())
        line.chop(1);
    return line;
}

} // namespace

QByteArray statusReport(const Controller& controller) {
    QString report = QStringLiteral("message: %1\nmasks: %2\nundo: %3\nredo: %4\n")
                         .arg(oneLine(controller.model.message()))
                         .arg(controller.model.count())
                         .arg(controller.undoStack.size())
                         .arg(controller.redoStack.size());
    // An X11 session prints nothing more, as before; elsewhere the user learns what is limited.
    const SessionTraits& session = controller.platform().session;
    if (session.wayland) {
        report += QStringLiteral("session: %1\n").arg(sessionName(session));
        for (const QString& limit : sessionLimits(session))
            report += QStringLiteral("limited: %1\n").arg(limit);
    }
    return report.toUtf8();
}

} // namespace velmora
