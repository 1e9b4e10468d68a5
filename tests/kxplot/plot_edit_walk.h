// A seeded random walk of attribute edits with undo and redo, checking that
// an observer refreshing values on AfterPropertyChange stays current.
#ifndef TESTS_KXPLOT_EDIT_WALK_H
#define TESTS_KXPLOT_EDIT_WALK_H

#include "plot_fixture.h"

#include <array>
#include <functional>
#include <map>
#include <random>
#include <utility>

namespace PlotTest {

// The walk keeps a cached value for each listed element and name, refreshed by change events
// alone, and compares it with a fresh getProperty after each edit, undo and redo, so a change
// without an event shows as a mismatch.
struct EditWalk {
    std::vector<PlotElement*> elements;
    // Neither elements nor names may be empty, as both sizes are divisors below; texts is indexed
    // like names and needs an entry for each.
    std::vector<Token> names;
    // Two value texts per name.
    std::vector<std::array<char const*, 2>> texts;
    unsigned seed;
    // One more kind of edit beside set, remove and setProperty, when given;
    // answers what it did.
    std::function<std::string()> extra;

    // 300 edits, each checked, then everything undone; answers the number of
    // events the observer saw.
    int run(MDom::Document* doc) const
    {
        struct Cache : MDom::IDocObserver {
            void unObserve(Token) override {}
            void beforeBatchChanges() override {}
            void afterBatchChanges() override {}
            void onEvent(MDom::DomEvent& e) override
            {
                // The casts are unchecked: they rely on the observer being added for
                // tok_AfterPropertyChange alone.
                auto* a = static_cast<MDom::DomAttributeEvent*>(&e);
                auto* p = static_cast<PlotElement*>(e.target());
                // Reads the value during delivery, so an event sent too early leaves a stale
                // entry.
                values[{p, a->name()}] = p->getProperty(a->name());
                ++events;
            }
            std::map<std::pair<PlotElement*, Token>, Mut::Variant> values;
            int events = 0;
        } cache;
        // Filled before the observer is added, else check() would compare default-made variants.
        for (PlotElement* e : elements)
            for (Token n : names)
                cache.values[{e, n}] = e->getProperty(n);
        doc->addObserver(&cache, tok_AfterPropertyChange);
        // More than the 300 tasks the loop opens, so the first edit can still be undone.
        doc->maxUndoTasks(1000);
        std::mt19937 rng(seed);
        std::string steps;
        // ASSERT_TRUE needs a void function and leaves only this lambda, so the walk goes on after
        // a mismatch.
        auto check = [&](char const* when) {
            for (PlotElement* e : elements)
                for (Token n : names)
                    ASSERT_TRUE((cache.values[{e, n}] == e->getProperty(n)))
                        << when << " " << e->nodeName().text() << " " << n.text() << " after"
                        << steps;
        };
        std::size_t const count = elements.size();
        for (int i = 0; i < 300; ++i) {
            PlotElement* e = elements[rng() % count];
            unsigned const k = rng() % names.size();
            Token const n = names[k];
            std::string const what = std::string(e->nodeName().text()) + "." + n.text();
            doc->newUndoTask();
            // Without extra the draw stays within 0 to 2, so the empty function is not called.
            switch (rng() % (extra ? 4 : 3)) {
            case 0:
                e->setAttributeString(n, texts[k][rng() % 2]);
                steps += " set " + what;
                break;
            case 1:
                e->removeAttribute(n);
                steps += " remove " + what;
                break;
            case 2:
                e->setProperty(n, elements[rng() % count]->getProperty(n));
                steps += " setProperty " + what;
                break;
            default:
                steps += " " + extra();
            }
            check("edit");
            if (rng() % 4 == 0 && doc->canUndo()) {
                doc->undo();
                check("undo");
                doc->redo();
                check("redo");
            }
        }
        while (doc->canUndo()) {
            doc->undo();
            check("undo all");
        }
        // cache is a local, so it must be unregistered before run() returns.
        doc->removeObserver(&cache);
        return cache.events;
    }
};

}  // namespace PlotTest

#endif
