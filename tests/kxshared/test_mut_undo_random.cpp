// Seeded random sequences of undo stack operations against a model: a list of
// tasks, each a list of operation ids, a count of done tasks and the new-task
// flag. The calls the operations see and the operations deleted must agree.
#include "mut/mut_undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct Calls {
    std::vector<int> seen; // +id redo, -id undo
    // A set, so the comparison covers which operations were deleted, not in what order.
    std::set<int> deleted;
};

class Op : public Mut::Operation {
public:
    Op(Calls& calls, int id) : calls_(calls), id_(id) {}
    // Runs as late as the stack's own destruction, so the Calls object has to outlive the stack.
    ~Op() override { calls_.deleted.insert(id_); }
    void doit() override { calls_.seen.push_back(id_); }
    void undo() override { calls_.seen.push_back(-id_); }

private:
    Calls& calls_;
    int id_;
};

// Tasks before index done are done, the rest are undone, and done never exceeds the task count.
// While fresh is false the last task is open and done equals the task count, so add may append to
// it.
struct Model {
    std::vector<std::vector<int>> tasks;
    std::size_t done = 0;
    bool fresh = true;
    unsigned max = 100;
    std::vector<int> seen;
    std::set<int> deleted;

    // Records the ids of all tasks from the given index on as deleted and cuts them off. It leaves
    // done alone: add passes done itself, and clear resets it afterwards.
    void drop(std::size_t from)
    {
        for (std::size_t t = from; t < tasks.size(); ++t)
            deleted.insert(tasks[t].begin(), tasks[t].end());
        tasks.resize(from);
    }

    void add(int id)
    {
        if (max == 0) {
            deleted.insert(id);
            return;
        }
        // Undone tasks go first; otherwise the new task would be placed behind them and done would
        // point at the wrong one.
        if (done < tasks.size()) {
            drop(done);
            fresh = true;
        }
        if (fresh) {
            tasks.emplace_back();
            ++done;
            fresh = false;
            // Removing the front shifts every index down, so done drops with it. With max 2, a
            // third task raises done to 3, and trimming brings it back to 2. As max is at least 1
            // here, the new task itself stays.
            while (tasks.size() > max) {
                deleted.insert(tasks.front().begin(), tasks.front().end());
                tasks.erase(tasks.begin());
                --done;
            }
        }
        tasks.back().push_back(id);
    }

    void undo()
    {
        if (done == 0)
            return;
        --done;
        // After the decrement, done is the index of the task being undone.
        for (auto it = tasks[done].rbegin(); it != tasks[done].rend(); ++it)
            seen.push_back(-*it);
        fresh = true;
    }

    void redo()
    {
        if (done == tasks.size())
            return;
        for (int id : tasks[done])
            seen.push_back(id);
        ++done;
        fresh = true;
    }

    void clear()
    {
        drop(0);
        done = 0;
        fresh = true;
    }
};

TEST(UndoRandom, SequencesAgreeWithTheModel)
{
    for (unsigned seed = 1; seed <= 500; ++seed) {
        // The generator's output is fixed by the standard, so the seed in a failure message
        // reproduces the sequence.
        std::mt19937 rnd(seed);
        Calls calls;
        Model model;
        std::string trace;
        {
            Mut::UndoStack stack;
            // Ids start at 1 because 0 and -0 could not tell a redo from an undo.
            int next = 1;
            for (int step = 0; step < 60; ++step) {
                switch (rnd() % 9) {
                case 0: case 1: case 2:
                    trace += " add";
                    model.add(next);
                    stack.addOp(new Op(calls, next++));
                    break;
                case 3:
                    trace += " atomic";
                    // A boundary on both sides gives the operation a task of its own.
                    model.fresh = true;
                    model.add(next);
                    model.fresh = true;
                    stack.addAtomicOp(new Op(calls, next++));
                    break;
                case 4:
                    trace += " task";
                    model.fresh = true;
                    stack.newTask();
                    break;
                case 5: case 6:
                    trace += " undo";
                    model.undo();
                    stack.undo();
                    break;
                case 7:
                    trace += " redo";
                    model.redo();
                    stack.redo();
                    break;
                default:
                    if (rnd() % 4 == 0) {
                        // Limits of 0 to 3 are small enough for 60 steps to reach trimming, and 0
                        // turns recording off.
                        unsigned const n = rnd() % 4;
                        trace += " max" + std::to_string(n);
                        // Changing the limit discards the whole history, even when the new limit
                        // is larger.
                        model.clear();
                        model.max = n;
                        stack.maxTasks(n);
                    } else if (rnd() % 3 == 0) {
                        trace += " clear";
                        model.clear();
                        stack.clear();
                    } else {
                        trace += " null";
                        // The model has no step for this, since a null operation must change
                        // nothing, not even the open task.
                        stack.addOp(nullptr);
                    }
                    break;
                }
                // seen and deleted build up over the whole sequence. The first mismatch ends the
                // test, so the trace stops at the step that caused it.
                ASSERT_EQ(stack.doneTasks(), model.done) << "seed " << seed << ":" << trace;
                ASSERT_EQ(stack.taskCount(), model.tasks.size()) << "seed " << seed << ":" << trace;
                ASSERT_EQ(calls.seen, model.seen) << "seed " << seed << ":" << trace;
                ASSERT_EQ(calls.deleted, model.deleted) << "seed " << seed << ":" << trace;
            }
            // The stack is destroyed at the end of this block and deletes all it still holds, done
            // or undone, so the model marks those ids first.
            for (auto const& task : model.tasks)
                model.deleted.insert(task.begin(), task.end());
        }
        EXPECT_EQ(calls.deleted, model.deleted) << "seed " << seed << ":" << trace;
    }
}

} // namespace
