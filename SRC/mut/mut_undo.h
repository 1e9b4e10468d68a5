// Undo history of a document: operations grouped into tasks that are undone
// and redone as a whole.
#ifndef MUT_UNDO_H
#define MUT_UNDO_H

#include <cstdint>
#include <deque>

namespace Mut {

// An undoable change.
class Operation {
public:
    virtual ~Operation();
    virtual void doit() = 0;
    virtual void undo() = 0;
    // Performs the change again; by default doit().
    virtual void redo();
};

// Owns every operation handed to it.
class UndoStack {
public:
    UndoStack();
    ~UndoStack();

    UndoStack(UndoStack const&) = delete;
    UndoStack& operator=(UndoStack const&) = delete;

    // Records an operation the caller has already performed (null: ignored).
    // It joins the current task unless a new task was asked for. Anything
    // that could have been redone is discarded.
    void addOp(Operation* op);
    // The next added operation opens a new task.
    void newTask();
    // Records op as a task of its own.
    void addAtomicOp(Operation* op);

    // Takes back the last done task; nothing when there is none.
    void undo();
    // Performs the first undone task again; nothing when there is none.
    void redo();

    // Deletes every operation and forgets all tasks.
    void clear();
    // Clears, then keeps at most n tasks; 0 switches recording off.
    void maxTasks(unsigned int n);
    unsigned int maxTasks() const { return mMaxTasks; }

    // Number of tasks done (undoable) and of tasks recorded.
    uint32_t doneTasks() const { return mCurrent; }
    uint32_t taskCount() const { return uint32_t(mTaskStarts.size()); }

private:
    uint32_t endTask(uint32_t i) const;
    void deleteOps(uint32_t first, uint32_t last);

    std::deque<Operation*> mOps;
    std::deque<uint32_t> mTaskStarts;
    uint32_t mCurrent;
    uint32_t mMaxTasks;
    bool mNewTask;
};

}  // namespace Mut

#endif
