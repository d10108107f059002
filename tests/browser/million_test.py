"""A million entries: the table keeps only the visible rows in the document, wherever it is scrolled."""

import os

import browser_harness
from browser_harness import program, run

COUNT = 1_000_000
TYPES = (0x01, 0x04, 0x08, 0x0D)  # make-entries-archive's types, a quarter of the entries each


def listed_id(index):
    """The id of row `index`: the listing is by id, so each type's entries come in one run."""
    per_type = COUNT // len(TYPES)
    return f'{TYPES[index // per_type]:02X}{index % per_type:06X}'


class MillionEntries(browser_harness.PageTest):
    @classmethod
    def make_inputs(cls, work_dir):
        archive = os.path.join(work_dir, 'million.qva')
        run(program('QUORVEL_MAKE_ENTRIES_ARCHIVE_EXE'), archive, str(COUNT))
        return [archive]

    def rows(self):
        return self.js("return [...document.querySelectorAll('[data-testid=entry-row]')].map(r => [Number(r.dataset.index), r.dataset.id])")

    def scroll_to(self, fraction):
        self.js("const s = document.querySelector('.scroller'); s.scrollTop = (s.scrollHeight - s.clientHeight) * arguments[0]", fraction)

    def test_scrolled_to_the_end_the_document_holds_few_rows(self):
        self.open('#input=0')
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length > 10")
        self.assertEqual(self.rows()[0], [0, listed_id(0)])
        self.assertEqual(self.js("return document.querySelector('.table-status').textContent"), '1,000,000 entries')
        for fraction in (0.37, 0.5, 1.0):
            self.scroll_to(fraction)
            self.wait_for("const r = [...document.querySelectorAll('[data-testid=entry-row]')];"
                          "return r.length > 10 && Number(r[0].dataset.index) >= arguments[0]",
                          int(fraction * (COUNT - 100)))
            rows = self.rows()
            self.assertEqual([i for _, i in rows], [listed_id(n) for n, _ in rows])
        self.assertEqual(rows[-1], [COUNT - 1, listed_id(COUNT - 1)])
        self.assertLess(self.js("return document.getElementsByTagName('tr').length"), 500)
        self.assertLess(self.js("return document.getElementsByTagName('*').length"), 2000)

    def test_a_draw_that_changes_nothing_leaves_the_rows_alone(self):
        # Rewriting unchanged cells would lay every row out again on every frame that draws.
        self.open('#input=0')
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length > 10")
        changes = self.driver.execute_async_script(
            "const done = arguments[0];"
            "let changes = 0;"
            "new MutationObserver((records) => { changes += records.length; })"
            "  .observe(document.querySelector('[data-testid=entries]'), { subtree: true, childList: true, characterData: true });"
            "document.querySelector('.scroller').dispatchEvent(new Event('scroll'));"
            "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(changes))));")
        self.assertEqual(changes, 0)

    def test_end_key_and_jump_reach_the_last_rows(self):
        self.open('#input=0')
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length > 10")
        self.js("document.querySelector('.scroller').focus()")
        self.driver.switch_to.active_element.send_keys('\ue010')  # End
        self.wait_for("const s = document.querySelector('tr.selected'); return s && s.dataset.id === arguments[0]", listed_id(COUNT - 1))
        target = listed_id(COUNT // 2 + 12345)
        self.open(f'#input=0&entry={target}')
        self.wait_for("const s = document.querySelector('tr.selected'); return s && s.dataset.id === arguments[0]", target)
        self.assertLess(self.js("return document.getElementsByTagName('tr').length"), 500)
