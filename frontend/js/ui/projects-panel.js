// Projects: list (pinned first, as the store orders them), create with a name and an optional
// folder, pin or unpin, remove, and pick one to narrow the session list. The list draws only the
// rows near its visible part (see virtual-list.js).
import { clear, errorLine, h, setAttributes, setText } from './dom.js';
import { confirmDestructive } from './dialog.js';
import { createVirtualList } from './virtual-list.js';
import { errorText } from '../error-text.js';
import { removeProjectMessage } from '../project-removal.js';

// listedSessions: the sessions the page has listed, or null before it has any.
export function createProjectsPanel({ store, inShell, onSelect, onChanged = () => {}, listedSessions = () => null }) {
  const message = h('div');
  const nameInput = h('input', { type: 'text', placeholder: 'Project name', required: true, 'aria-label': 'Project name' });
  const pathInput = h('input', { type: 'text', placeholder: 'Folder (optional)', 'aria-label': 'Project folder' });
  let selected = null;
  let projects = [];

  // The folder chooser is a window of its own; the button says so while it is open.
  async function chooseFolder(event) {
    const button = event.currentTarget;
    button.disabled = true;
    button.textContent = 'Choosing…';
    clear(message);
    try {
      const folder = await store.selectProjectFolder();
      if (typeof folder === 'string') pathInput.value = folder;
    } catch (err) {
      clear(message, errorLine(errorText(err)));
    } finally {
      button.disabled = false;
      button.textContent = 'Choose…';
    }
  }

  const form = h(
    'form',
    {
      class: 'stack',
      onsubmit: async (event) => {
        event.preventDefault();
        const name = nameInput.value.trim();
        if (!name) return;
        await run(async () => {
          const project = await store.createProject({ name, path: pathInput.value.trim() });
          nameInput.value = '';
          pathInput.value = '';
          selected = project?.name ?? name;
          onSelect(project ?? { name, path: '' });
        });
      },
    },
    nameInput,
    h(
      'div',
      { class: 'row' },
      pathInput,
      inShell ? h('button', { type: 'button', class: 'secondary', onclick: chooseFolder }, 'Choose…') : null,
    ),
    h('button', { type: 'submit' }, 'Create project'),
  );

  async function run(action) {
    clear(message);
    try {
      await action();
    } catch (err) {
      clear(message, errorLine(errorText(err)));
      return;
    }
    await refresh();
    onChanged();
  }

  // One row; its handlers act on the newest project the row was given.
  function projectRow(first) {
    let project = first;
    const title = h('span', { class: 'item-title', dir: 'auto' });
    const sub = h('span', { class: 'item-sub' });
    const main = h(
      'button',
      {
        class: 'item-main',
        onclick: () => {
          selected = project.name === selected ? null : project.name;
          onSelect(selected ? project : null);
          rows.redraw();
        },
      },
      title,
      sub,
    );
    const pin = h('button', { onclick: () => run(() => store.pinProject(project.name, !project.pinned)) });
    const remove = h(
      'button',
      {
        class: 'icon-remove',
        title: 'Remove project',
        onclick: async () => {
          const { name } = project;
          const confirmed = await confirmDestructive({
            title: 'Remove project',
            message: removeProjectMessage(name, listedSessions()),
            confirmLabel: 'Remove',
          });
          if (!confirmed) return;
          if (selected === name) {
            selected = null;
            onSelect(null);
          }
          run(() => store.removeProject(name));
        },
      },
      '×',
    );
    const element = h('li', {}, main, pin, remove);
    function update(next) {
      project = next;
      setAttributes(element, { class: project.name === selected ? 'selected' : '' });
      setAttributes(main, { title: project.path || 'No folder' });
      setText(title, project.name);
      setText(sub, [project.branch, project.path].filter(Boolean).join(' · '));
      setAttributes(pin, {
        class: `pin${project.pinned ? ' pinned' : ''}`,
        title: project.pinned ? 'Unpin' : 'Pin to the top',
        'aria-label': project.pinned ? `Unpin ${project.name}` : `Pin ${project.name}`,
        'aria-pressed': project.pinned ? 'true' : 'false',
      });
      setText(pin, project.pinned ? '★' : '☆');
      setAttributes(remove, { 'aria-label': `Remove ${project.name}` });
    }
    update(first);
    return { element, update };
  }

  const rows = createVirtualList({ className: 'projects', label: 'Projects', keyOf: (p) => p.name, createRow: projectRow });

  function render() {
    if (projects.length) rows.setItems(projects);
    else rows.showNote(h('li', { class: 'empty' }, 'No projects yet.'));
  }

  async function refresh() {
    try {
      const reply = await store.listProjects();
      projects = Array.isArray(reply) ? reply.filter((p) => p && typeof p.name === 'string') : [];
      render();
    } catch (err) {
      rows.showNote(h('li', {}, errorLine(`Could not list the projects: ${errorText(err)}`)));
    }
  }

  rows.showNote(h('li', { class: 'empty' }, 'Loading…'));
  const element = h('section', { class: 'panel projects-panel' }, h('h2', {}, 'Projects'), form, message, rows.element);
  return { element, refresh };
}
