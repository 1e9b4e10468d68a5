// The notebook's side of its kernel connection: every reply of the kernel
// arrives here as one callback, and whatever needs a dialog or a further
// request is posted to the notebook as an event.
#ifndef KALIX_NOTEBOOK_KERNELHANDLER_H
#define KALIX_NOTEBOOK_KERNELHANDLER_H

#include "client/mt_msghandler.h"
#include "notebook.h"

#include <QByteArray>
#include <QEvent>

#include <cstdint>

// An event that carries the text of a kernel reply.
class KernelMessage : public QEvent {
public:
    KernelMessage(int type, QByteArray const& text)
        : QEvent(static_cast<QEvent::Type>(type)),
          mText(text)
    {}
    QByteArray const& text() const { return mText; }

private:
    QByteArray mText;
};

// A completion answer: the candidate list and the completing prefix.
class CompletionMessage : public KernelMessage {
public:
    CompletionMessage(int type, QByteArray const& list, QByteArray const& prefix)
        : KernelMessage(type, list),
          mPrefix(prefix)
    {}
    QByteArray const& prefix() const { return mPrefix; }

private:
    QByteArray mPrefix;
};

class KernelHandler : public MTclientMessageHandler {
public:
    explicit KernelHandler(Notebook* notebook);

    // Stores a changed state and tells the notebook's listeners.
    void setState(Notebook::KernelState state);
    Notebook::KernelState state() const { return mState; }
    // The state with the reserved memory and the CPU time of the running
    // request.
    Notebook::KernelState state(uint64_t& memory, uint64_t& time) const;

    // The CPU time of the running request counts from now.
    void startTiming() { mTimeBase = mLastTime; }
    // Whether the kernel said quit since the last start.
    bool quitSeen() const { return mQuitSeen; }
    // A new connection: no quit seen, no request behind another.
    void clearQuit()
    {
        mQuitSeen = false;
        mStartUpsBehind = 0;
    }

    void on_init_wanted() override;
    void on_kernel_ready() override;
    void on_output(void* cid, char const* type, MTmemoryData* data) override;
    void on_finished(void* cid) override;
    void on_input_wanted(void* cid, bool text, MTmemoryData* prompt) override;
    void on_help(char const* topic) override;
    void on_system(char const* command) override;
    void on_textwidth_changed(long width) override;
    void on_pretty_print_changed(bool on) override;
    void on_format_changed(char const* type, MTformat const* format) override;
    void on_select_format(char const* type, unsigned int count, MTformat** formats) override;
    void on_status(unsigned int used, unsigned int res, unsigned int sec) override;
    void on_input_completion(char const* list, char const* pref) override;
    void on_plot_result_file(void* cid, char const* name) override;
    void on_reset() override;
    void on_quit() override;

    // The format chosen from an offer: "_con" when wanted, else the first of
    // "_txt", "_lan" and "_nul", else the first offered; empty for none.
    static QByteArray chooseFormat(bool wantTypeset, QList<QByteArray> const& offered);

private:
    Notebook* mNotebook;
    Notebook::KernelState mState = Notebook::NoKernel;
    uint64_t mMemory = 0;
    uint64_t mTimeBase = 0;
    uint64_t mLastTime = 0;
    bool mQuitSeen = false;
    // Start-up requests sent after a reset in the middle of another request:
    // the kernel runs them after it, and their end ends nothing that the
    // notebook waits for.
    int mStartUpsBehind = 0;
};

#endif
