// A list that costs what is on screen: it draws only the rows near the visible part of its scroll
// box, each at its place in a list element as tall as all the rows together (so the scroll bar
// reflects the whole list), and draws the next ones as the box scrolls.
//
// Rows are kept by key from one draw to the next. A new set of items updates the drawn rows in
// place (the row writes only what changed), so a row whose item did not change is left as it was
// and the keyboard focus inside a row survives a refresh. The row that holds the focus stays drawn
// wherever it is; the rows stay in the document in list order, so Tab goes from row to row and the
// box scrolls the next one into view.
import { h } from './dom.js';

// Rows drawn beyond each edge of the visible part: where Tab and the arrow of a scroll land first.
const OVERSCAN_ROWS = 8;

/**
 * @param {object} options
 * @param {string} options.className   classes of the list element (besides "list virtual")
 * @param {string} options.label       its accessible name
 * @param {(item: any) => string} options.keyOf
 * @param {(item: any) => {element: HTMLLIElement, update: (item: any) => void}} options.createRow
 *        makes a row for an item; update(item) brings it up to date with a newer item (or the same
 *        one, when something the row shows beside the item changed, such as the selection)
 */
export function createVirtualList({ className, label, keyOf, createRow }) {
  const list = h('ul', { class: `list virtual ${className}`, 'aria-label': label });
  const element = h('div', { class: 'list-scroll' }, list);
  let items = [];
  let indexByKey = new Map();
  let rowHeight = 0;
  let note = null; // the one entry shown in place of the rows: empty, loading, an error
  const drawn = new Map(); // key -> { row, item, index }
  const keyOfElement = new WeakMap();
  let drawnRange = null;

  function focusedKey() {
    const active = document.activeElement;
    if (!active || !list.contains(active)) return null;
    const li = active.closest('li');
    return li ? keyOfElement.get(li) ?? null : null;
  }

  function rowFor(key, item) {
    let entry = drawn.get(key);
    if (!entry) {
      const row = createRow(item);
      keyOfElement.set(row.element, key);
      entry = { row, item, index: -1 };
      drawn.set(key, entry);
    } else {
      entry.row.update(item);
      entry.item = item;
    }
    return entry;
  }

  // The height of one row, read from a drawn row once the list is laid out (the style sheet
  // gives every row the same height).
  function measure() {
    if (rowHeight || !items.length) return rowHeight;
    const { row } = rowFor(keyOf(items[0]), items[0]);
    if (!row.element.isConnected) list.append(row.element);
    row.element.setAttribute('aria-posinset', '1');
    rowHeight = row.element.getBoundingClientRect().height;
    return rowHeight;
  }

  function visibleRange() {
    // A list that just became shorter may not have moved its scroll position up yet.
    const top = Math.min(element.scrollTop, Math.max(0, items.length * rowHeight - element.clientHeight));
    const first = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN_ROWS);
    const last = Math.min(items.length, Math.ceil((top + element.clientHeight) / rowHeight) + OVERSCAN_ROWS);
    return { first: Math.min(first, last), last };
  }

  // Draws the rows of the visible part; `changed` says that the items (or what the rows show of
  // them) changed, so that the drawn rows are brought up to date even if the range is the same.
  function draw(changed = false) {
    if (note) return;
    if (!measure()) return; // not laid out yet: the resize observer draws again
    const height = `${items.length * rowHeight}px`;
    if (list.style.height !== height) list.style.height = height;
    const range = visibleRange();
    if (!changed && drawnRange && range.first === drawnRange.first && range.last === drawnRange.last) return;
    drawnRange = range;

    const wanted = [];
    const keep = focusedKey();
    const keepIndex = keep === null ? undefined : indexByKey.get(keep);
    if (keepIndex !== undefined && keepIndex < range.first) wanted.push(keepIndex);
    for (let i = range.first; i < range.last; i += 1) wanted.push(i);
    if (keepIndex !== undefined && keepIndex >= range.last) wanted.push(keepIndex);

    const entries = new Set();
    for (const index of wanted) {
      const item = items[index];
      const key = keyOf(item);
      const entry = drawn.get(key);
      if (entry && !changed && entry.item === item) entries.add(entry);
      else entries.add(rowFor(key, item));
      const placed = drawn.get(key);
      if (placed.index !== index) {
        placed.index = index;
        placed.row.element.style.top = `${index * rowHeight}px`;
        placed.row.element.setAttribute('aria-posinset', String(index + 1));
      }
    }
    for (const [key, entry] of drawn) {
      if (entries.has(entry)) continue;
      entry.row.element.remove();
      drawn.delete(key);
    }

    // List order in the document, for Tab. Moving the focused row would blur it: it gets the focus back.
    const focused = document.activeElement;
    const size = String(items.length);
    let cursor = list.firstChild;
    for (const entry of entries) {
      const li = entry.row.element;
      if (li.getAttribute('aria-setsize') !== size) li.setAttribute('aria-setsize', size);
      if (li === cursor) cursor = cursor.nextSibling;
      else list.insertBefore(li, cursor);
    }
    if (focused && focused !== document.activeElement && list.contains(focused)) focused.focus({ preventScroll: true });
  }

  element.addEventListener('scroll', () => draw(), { passive: true });
  new ResizeObserver(() => draw()).observe(element);

  return {
    element,
    list,
    // Shows these items, keeping the rows, the scroll position and the focus.
    setItems(next) {
      items = next;
      indexByKey = new Map(items.map((item, i) => [keyOf(item), i]));
      if (note) {
        note = null;
        list.replaceChildren();
      }
      draw(true);
    },
    // Brings the drawn rows up to date with what they show beside their item.
    redraw: () => draw(true),
    // Shows one entry (an <li>) in place of the rows.
    showNote(li) {
      note = li;
      items = [];
      indexByKey = new Map();
      drawn.clear();
      drawnRange = null;
      list.style.height = '';
      list.replaceChildren(li);
    },
  };
}
