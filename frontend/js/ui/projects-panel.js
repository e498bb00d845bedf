// Projects: list (pinned first, as the store orders them), create with a name and an optional
// folder, pin or unpin, remove, and pick one to narrow the session list.
import { clear, errorLine, h } from './dom.js';
import { errorText } from '../error-text.js';

export function createProjectsPanel({ store, inShell, onSelect, onChanged = () => {} }) {
  const list = h('ul', { class: 'list' });
  const message = h('div');
  const nameInput = h('input', { type: 'text', placeholder: 'Project name', required: true, 'aria-label': 'Project name' });
  const pathInput = h('input', { type: 'text', placeholder: 'Folder (optional)', 'aria-label': 'Project folder' });
  let selected = null;
  let projects = [];

  async function chooseFolder() {
    try {
      const folder = await store.selectProjectFolder();
      if (typeof folder === 'string') pathInput.value = folder;
    } catch (err) {
      clear(message, errorLine(errorText(err)));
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
      await refresh();
      onChanged();
    } catch (err) {
      clear(message, errorLine(errorText(err)));
    }
  }

  function item(project) {
    const isSelected = project.name === selected;
    return h(
      'li',
      { class: isSelected ? 'selected' : '' },
      h(
        'button',
        {
          class: 'item-main',
          title: project.path || 'No folder',
          onclick: () => {
            selected = isSelected ? null : project.name;
            onSelect(selected ? project : null);
            render();
          },
        },
        h('span', { class: 'item-title' }, project.pinned ? '★ ' : '', project.name),
        h('span', { class: 'item-sub' }, [project.branch, project.path].filter(Boolean).join(' · ')),
      ),
      h(
        'button',
        {
          class: 'icon',
          title: project.pinned ? 'Unpin' : 'Pin',
          onclick: () => run(() => store.pinProject(project.name, !project.pinned)),
        },
        project.pinned ? 'Unpin' : 'Pin',
      ),
      h(
        'button',
        {
          class: 'icon danger',
          title: 'Remove project',
          onclick: () => {
            if (!window.confirm(`Remove project "${project.name}" and its sessions?`)) return;
            if (selected === project.name) {
              selected = null;
              onSelect(null);
            }
            run(() => store.removeProject(project.name));
          },
        },
        'Remove',
      ),
    );
  }

  function render() {
    clear(list, projects.length ? projects.map(item) : h('li', { class: 'empty' }, 'No projects yet.'));
  }

  async function refresh() {
    try {
      const reply = await store.listProjects();
      projects = Array.isArray(reply) ? reply : [];
      render();
    } catch (err) {
      clear(list, h('li', {}, errorLine(errorText(err))));
    }
  }

  const element = h('section', { class: 'panel' }, h('h2', {}, 'Projects'), form, message, list);
  return { element, refresh };
}
