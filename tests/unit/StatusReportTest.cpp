// `velmora status`: the report scripts read, one "name: value" per line.
#include "MaskSupport.h"

#include "app/StatusReport.h"

using namespace velmora;

using StatusReport = velmora::test::MaskTest;

TEST_F(StatusReport, FollowsTheMasksAndTheHistory) {
    add({0, 0, 100, 100});
    add({200, 0, 100, 100});
    controller->undo();
    EXPECT_EQ(statusReport(*controller),
              QStringLiteral("message: %1\nmasks: 1\nundo: 1\nredo: 1\n").arg(model().message()).toUtf8());
}

TEST_F(StatusReport, AnotherApplicationsNameCannotAddLinesOrOverflow) {
    // The status line carries the name of the application a mask is tied to, which we do not control.
    model().setMessage(QStringLiteral("Attached to A\nmasks: 99\r\u2028x — ⌘Z to undo"));
    QByteArray report = statusReport(*controller);
    EXPECT_EQ(report, QStringLiteral("message: Attached to A masks: 99  x — ⌘Z to undo\nmasks: 0\nundo: 0\nredo: 0\n")
                          .toUtf8());

    // Cut inside a surrogate pair: what is sent is still valid UTF-8.
    model().setMessage(QString(511, u'a') + QStringLiteral("\U0001F600") + QString(100000, u'b'));
    report = statusReport(*controller);
    EXPECT_LE(report.size(), kMaxStatusReport);
    EXPECT_TRUE(report.startsWith("message: " + QByteArray(511, 'a') + "\nmasks: 0\n")) << report.left(40).constData();
    EXPECT_TRUE(QString::fromUtf8(report).toUtf8() == report);
}
