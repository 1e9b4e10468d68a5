/*
 * Keeps a linear undo history in two deques: the operations in the order they were added, and the
 * index at which each task begins. mCurrent divides the tasks into done ones before it and undone
 * ones from it on; undo and redo move it by one task, and adding an operation cuts off the undone
 * part. A task ends where the next one begins, so both deques must change together.
 */
#include "mut/mut_undo.h"

namespace Mut {

Operation::~Operation() {}

void Operation::redo()
{
    doit();
}

UndoStack::UndoStack() : mCurrent(0), mMaxTasks(100), mNewTask(true) {}

UndoStack::~UndoStack()
{
    for (Operation* op : mOps)
        delete op;
}

uint32_t UndoStack::endTask(uint32_t i) const
{
    return i + 1 < mTaskStarts.size() ? mTaskStarts[i + 1] : uint32_t(mOps.size());
}

// Deletes and removes the operations [first, last); last is either the end
// or first is 0.
void UndoStack::deleteOps(uint32_t first, uint32_t last)
{
    for (uint32_t i = first; i < last; ++i)
        delete mOps[i];
    mOps.erase(mOps.begin() + first, mOps.begin() + last);
}

void UndoStack::addOp(Operation* op)
{
    if (!op)
        return;
    // Ownership has already passed to the stack, so op is deleted even when recording is off.
    if (mMaxTasks == 0) {
        delete op;
        return;
    }
    if (mCurrent < mTaskStarts.size()) {
        deleteOps(mTaskStarts[mCurrent], uint32_t(mOps.size()));
        mTaskStarts.erase(mTaskStarts.begin() + mCurrent, mTaskStarts.end());
        mNewTask = true;
    }
    bool opened = false;
    try {
        if (mNewTask) {
            mTaskStarts.push_back(uint32_t(mOps.size()));
            opened = true;
            ++mCurrent;
            mNewTask = false;
            // Drops the oldest task and shifts the other starts. With a limit of 2, starts 0, 3, 5
            // lose three operations and become 0, 2, while mCurrent goes from 3 to 2.
            while (mTaskStarts.size() > mMaxTasks) {
                uint32_t const len = endTask(0);
                deleteOps(0, len);
                mTaskStarts.pop_front();
                for (uint32_t& start : mTaskStarts)
                    start -= len;
                --mCurrent;
            }
        }
        mOps.push_back(op);
    } catch (...) {
        // Out of memory: the stack stays consistent and still owns op.
        if (opened && !mTaskStarts.empty() && mTaskStarts.back() == mOps.size()) {
            mTaskStarts.pop_back();
            --mCurrent;
            mNewTask = true;
        }
        delete op;
        throw;
    }
}

void UndoStack::newTask()
{
    mNewTask = true;
}

void UndoStack::addAtomicOp(Operation* op)
{
    mNewTask = true;
    addOp(op);
    mNewTask = true;
}

void UndoStack::undo()
{
    if (mCurrent == 0)
        return;
    --mCurrent;
    uint32_t const first = mTaskStarts[mCurrent];
    // Runs backwards so that each operation meets the state its own change left behind.
    for (uint32_t i = endTask(mCurrent); i > first; --i)
        mOps[i - 1]->undo();
    mNewTask = true;
}

void UndoStack::redo()
{
    if (mCurrent == mTaskStarts.size())
        return;
    uint32_t const last = endTask(mCurrent);
    for (uint32_t i = mTaskStarts[mCurrent]; i < last; ++i)
        mOps[i]->redo();
    ++mCurrent;
    mNewTask = true;
}

void UndoStack::clear()
{
    for (Operation* op : mOps)
        delete op;
    mOps.clear();
    mTaskStarts.clear();
    mCurrent = 0;
    mNewTask = true;
}

void UndoStack::maxTasks(unsigned int n)
{
    clear();
    mMaxTasks = n;
}

}  // namespace Mut
