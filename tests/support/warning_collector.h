// The warnings the program gives while a collector lives, for the front
// end's tests; they still reach the handler that was in place.
#ifndef KALIX_TESTS_SUPPORT_WARNING_COLLECTOR_H
#define KALIX_TESTS_SUPPORT_WARNING_COLLECTOR_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collectors nest: the innermost one that lives collects.
class WarningCollector {
public:
    WarningCollector() : mOuter(sCurrent)
    {
        if (!mOuter)
            sForward = qInstallMessageHandler(collect);
        sCurrent = this;
    }
    ~WarningCollector()
    {
        sCurrent = mOuter;
        if (!mOuter)
            qInstallMessageHandler(sForward);
    }
    WarningCollector(WarningCollector const&) = delete;
    WarningCollector& operator=(WarningCollector const&) = delete;

    // Whether a message contains text; how many are text.
    bool has(QString const& text) const
    {
        for (QString const& m : messages)
            if (m.contains(text))
                return true;
        return false;
    }
    int count(QString const& text) const { return int(messages.count(text)); }

    // Every message but debug output.
    QStringList messages;

private:
    static void collect(QtMsgType type, QMessageLogContext const& context, QString const& text)
    {
        if (sCurrent && type != QtDebugMsg)
            sCurrent->messages.append(text);
        if (sForward)
            sForward(type, context, text);
    }

    static inline WarningCollector* sCurrent = nullptr;
    static inline QtMessageHandler sForward = nullptr;
    WarningCollector* mOuter;
};

#endif
