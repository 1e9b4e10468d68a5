/*
 * Drives an undo stack with operations that log each call and each destruction, so the order of
 * both can be compared exactly. The stack owns the operations it is given and groups them into
 * tasks: addOp extends the open task, while addAtomicOp, newTask, undo and redo make the next
 * operation start another. Undo runs a task backwards, redo runs it forwards, and a new operation
 * discards whatever is undone. The Log is declared before the stack because operations still write
 * to it when the stack destroys them.
 */
#include "mut/mut_undo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Log {
    std::vector<std::string> calls;
    std::vector<int> deleted;
};

// Logs every call as "<action><id>"; can be told to throw from undo or redo.
class LoggedOp : public Mut::Operation {
public:
    LoggedOp(Log& log, int id) : mLog(log), mId(id) {}
    ~LoggedOp() override { mLog.deleted.push_back(mId); }
    void doit() override { mLog.calls.push_back("do" + std::to_string(mId)); }
    void undo() override
    {
        // Throws before logging, so a failed undo leaves no entry in calls.
        if (failUndo)
            throw std::runtime_error("undo failed");
        mLog.calls.push_back("undo" + std::to_string(mId));
    }
    bool failUndo = false;

private:
    Log& mLog;
    int mId;
};

// Overrides redo.
class RedoOp : public LoggedOp {
public:
    using LoggedOp::LoggedOp;
    // Logs the same "do" entry as the default redo, so tests can expect equal calls; it adds only
    // the failure switch.
    void redo() override
    {
        if (failRedo)
            throw std::runtime_error("redo failed");
        LoggedOp::doit();
    }
    bool failRedo = false;
};

using Calls = std::vector<std::string>;

TEST(MutUndo, TaskUndoneLastFirstRedoneFirstFirst)
{
    Log log;
    {
        Mut::UndoStack stack;
        for (int i = 1; i <= 3; ++i)
            stack.addOp(new LoggedOp(log, i));
        // No boundary was set between the three operations, so they form one task and a single
        // undo reverses them all.
        stack.undo();
        EXPECT_EQ(log.calls, (Calls{"undo3", "undo2", "undo1"}));
        stack.undo(); // nothing more
        log.calls.clear();
        stack.redo(); // default redo is doit
        EXPECT_EQ(log.calls, (Calls{"do1", "do2", "do3"}));
        stack.redo();
        EXPECT_EQ(log.calls.size(), 3u);
        // Undo and redo keep the operations alive; they are deleted when the stack goes out of
        // scope.
        EXPECT_TRUE(log.deleted.empty());
    }
    EXPECT_EQ(log.deleted.size(), 3u);
}

TEST(MutUndo, NewChangeDiscardsRedoTail)
{
    Log log;
    Mut::UndoStack stack;
    stack.addOp(new LoggedOp(log, 1));
    stack.undo();
    // Operation 1 is undone at this point, so it is deleted at once. The later redo finds nothing,
    // and the second undo finds nothing before operation 2.
    stack.addOp(new LoggedOp(log, 2));
    EXPECT_EQ(log.deleted, (std::vector<int>{1}));
    log.calls.clear();
    stack.redo();
    EXPECT_TRUE(log.calls.empty());
    stack.undo();
    stack.undo();
    EXPECT_EQ(log.calls, (Calls{"undo2"}));
}

TEST(MutUndo, TaskBoundaries)
{
    Log log;
    Mut::UndoStack stack;
    // The tasks become {1}, {2, 3} and {4}: the atomic operation closes its own task, and newTask
    // splits 3 from 4.
    stack.addAtomicOp(new LoggedOp(log, 1));
    stack.addOp(new LoggedOp(log, 2));
    stack.addOp(new LoggedOp(log, 3));
    stack.newTask();
    stack.addOp(new LoggedOp(log, 4));
    stack.undo();
    EXPECT_EQ(log.calls, (Calls{"undo4"}));
    stack.undo();
    EXPECT_EQ(log.calls, (Calls{"undo4", "undo3", "undo2"}));
    stack.undo();
    EXPECT_EQ(log.calls.back(), "undo1");
    log.calls.clear();
    stack.redo();
    EXPECT_EQ(log.calls, (Calls{"do1"}));

    // After a redo the next operation opens a new task (and drops the tail).
    stack.addOp(new LoggedOp(log, 5));
    EXPECT_EQ(log.deleted, (std::vector<int>{2, 3, 4}));
    log.calls.clear();
    // Operation 5 did not join the redone task {1}, so this undo leaves 1 alone.
    stack.undo();
    EXPECT_EQ(log.calls, (Calls{"undo5"}));
}

TEST(MutUndo, OldestTaskDroppedBeyondMaximum)
{
    Log log;
    Mut::UndoStack stack;
    // The limit counts tasks, not operations.
    stack.maxTasks(2);
    stack.addAtomicOp(new LoggedOp(log, 1));
    // The atomic operation already ended its task; a second boundary adds no empty task. {1} and
    // {2, 3} then fill the two places.
    stack.newTask();
    stack.addOp(new LoggedOp(log, 2));
    stack.addOp(new LoggedOp(log, 3));
    EXPECT_TRUE(log.deleted.empty());
    stack.addAtomicOp(new LoggedOp(log, 4));
    EXPECT_EQ(log.deleted, (std::vector<int>{1}));
    // The oldest task leaves as a whole, so 2 and 3 are deleted together.
    stack.addAtomicOp(new LoggedOp(log, 5));
    EXPECT_EQ(log.deleted, (std::vector<int>{1, 2, 3}));
    stack.undo();
    stack.undo();
    stack.undo();
    EXPECT_EQ(log.calls, (Calls{"undo5", "undo4"}));
    stack.redo();
    stack.redo();
    stack.redo();
    EXPECT_EQ(log.calls, (Calls{"undo5", "undo4", "do4", "do5"}));
}

TEST(MutUndo, DefaultMaximumIsHundred)
{
    Log log;
    Mut::UndoStack stack;
    // Ids 0 to 100 make 101 tasks; task 0 is dropped, and the last undo that finds work reaches id
    // 1.
    for (int i = 0; i < 101; ++i)
        stack.addAtomicOp(new LoggedOp(log, i));
    EXPECT_EQ(log.deleted, (std::vector<int>{0}));
    for (int i = 0; i < 101; ++i)
        stack.undo();
    EXPECT_EQ(log.calls.size(), 100u);
    EXPECT_EQ(log.calls.back(), "undo1");
}

TEST(MutUndo, RecordingOffAndClear)
{
    Log log;
    Mut::UndoStack stack;
    // A null operation is ignored.
    stack.addOp(nullptr);
    stack.addOp(new LoggedOp(log, 1));
    stack.maxTasks(0);
    EXPECT_EQ(log.deleted, (std::vector<int>{1})); // resizing clears
    stack.addOp(new LoggedOp(log, 2));
    EXPECT_EQ(log.deleted, (std::vector<int>{1, 2})); // not recorded
    stack.undo();
    EXPECT_TRUE(log.calls.empty());

    stack.maxTasks(5);
    stack.addOp(new LoggedOp(log, 3));
    stack.addOp(new LoggedOp(log, 4));
    stack.undo();
    // clear deletes undone operations too: 3 and 4 were one task, just undone.
    stack.clear();
    EXPECT_EQ(log.deleted, (std::vector<int>{1, 2, 3, 4}));
    log.calls.clear();
    stack.redo();
    stack.undo();
    EXPECT_TRUE(log.calls.empty());
    stack.addOp(new LoggedOp(log, 5));
    stack.undo();
    EXPECT_EQ(log.calls, (Calls{"undo5"}));
}

TEST(MutUndo, FailingUndoHasAlreadyMovedBack)
{
    Log log;
    Mut::UndoStack stack;
    auto* op = new LoggedOp(log, 1);
    stack.addOp(op);
    // The pointer stays usable after addOp, as the stack keeps the operation alive until it is
    // dropped.
    op->failUndo = true;
    // The position moves back before the operation runs, so after the exception the task counts as
    // undone and redo reaches it.
    EXPECT_THROW(stack.undo(), std::runtime_error);
    log.calls.clear();
    stack.redo();
    EXPECT_EQ(log.calls, (Calls{"do1"}));
}

TEST(MutUndo, FailingRedoStaysUndone)
{
    Log log;
    Mut::UndoStack stack;
    auto* op = new RedoOp(log, 1);
    stack.addOp(op);
    stack.undo();
    op->failRedo = true;
    // Unlike undo, redo moves on only after success: the failed task stays undone and can be tried
    // again.
    EXPECT_THROW(stack.redo(), std::runtime_error);
    op->failRedo = false;
    log.calls.clear();
    stack.redo();
    EXPECT_EQ(log.calls, (Calls{"do1"}));
    stack.undo();
    EXPECT_EQ(log.calls, (Calls{"do1", "undo1"}));
}

} // namespace
