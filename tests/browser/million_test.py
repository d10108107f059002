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

    # Where each of the first rows' cells and the header's stand, and their texts.
    LAYOUT = ("return [...document.querySelectorAll('.grid-head th, [data-testid=entry-row]:nth-child(-n+20) td, .table-status')]"
              ".map(e => { const r = e.getBoundingClientRect(); return [e.textContent, r.x, r.y, r.width, r.height]; })")

    def test_the_pages_own_rows_stand_as_the_table_draws_them(self):
        # Without the scripts: the rows the server wrote, for the default view only.
        self.driver.execute_cdp_cmd('Network.enable', {})
        self.driver.execute_cdp_cmd('Network.setBlockedURLs', {'urls': ['*/page/app.js']})
        try:
            for fragment, ids in [('', [listed_id(i) for i in range(40)]), ('#input=0&entry=01000005', [listed_id(i) for i in range(40)]),
                                  ('#type=8', []), ('#view=map', [])]:
                with self.subTest(fragment):
                    self.open(fragment, scripts=False)
                    self.assertEqual(self.row_ids(), ids)
                    if ids:
                        self.wait_for("return performance.getEntriesByName('entries-drawn').length")
                        self.assertEqual(self.js("return document.querySelector('.table-status').textContent"), '1,000,000 entries')
                    else:
                        self.assertEqual(self.js("return document.querySelectorAll('main > *').length"), 0)
            self.open(scripts=False)
            written = self.js(self.LAYOUT)
            self.assertEqual(len(written), 6 + 20 * 6 + 1)
        finally:
            self.driver.execute_cdp_cmd('Network.setBlockedURLs', {'urls': []})
            self.console_errors()  # the blocked script's
        # With them: the table in their place, drawn alike, and the rows' time kept once.
        self.open()
        self.wait_for("return !document.querySelector('.first-view') && document.querySelectorAll('[data-testid=entry-row]').length > 20")
        self.assertEqual(self.js(self.LAYOUT), written)
        self.wait_for("return performance.getEntriesByName('entries-drawn').length")
        self.assertEqual(self.js("return performance.getEntriesByName('entries-drawn').length"), 1)

    def test_the_table_over_the_pages_own_rows_scrolls_selects_and_follows_links(self):
        self.open()
        self.wait_for("return !document.querySelector('.first-view') && document.querySelectorAll('[data-testid=entry-row]').length > 20")
        self.js("document.querySelectorAll('[data-testid=entry-row]')[3].click()")
        self.wait_for("const s = document.querySelector('tr.selected'); return s && s.dataset.id === arguments[0]", listed_id(3))
        self.assertIn(f'entry={listed_id(3)}', self.driver.current_url)
        self.scroll_to(0.5)
        self.wait_for("const r = [...document.querySelectorAll('[data-testid=entry-row]')];"
                      "return r.length > 10 && Number(r[0].dataset.index) >= arguments[0]", int(0.5 * (COUNT - 100)))
        rows = self.rows()
        self.assertEqual([i for _, i in rows], [listed_id(n) for n, _ in rows])
        # A deep link with a filter lists its own entries, none of the page's.
        self.open('#type=8')
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length > 20")
        self.assertEqual(self.rows()[:3], [[n, listed_id(COUNT // 2 + n)] for n in range(3)])
        self.assertEqual(self.js("return document.querySelector('.table-status').textContent"), '250,000 entries')
