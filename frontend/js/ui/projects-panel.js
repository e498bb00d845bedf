// Projects: list (pinned first, as the store orders them), create with a name and an optional
// folder, pin or unpin, remove, and pick one to narrow the session list.
import { clear, errorLine, h } from './dom.js';
import { confirmDestructive } from './dialog.js';
import { errorText } from '../error-text.js';

export function createProjectsPanel({ store, inShell, onSelect, onChanged = () => {} }) {
  const list = h('ul', { class: 'list' });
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
        h('span', { class: 'item-title', dir: 'auto' }, project.name),
        h('span', { class: 'item-sub' }, [project.branch, project.path].filter(Boolean).join(' · ')),
      ),
      h(
        'button',
        {
          class: `pin${project.pinned ? ' pinned' : ''}`,
          title: project.pinned ? 'Unpin' : 'Pin to the top',
          'aria-label': project.pinned ? `Unpin ${project.name}` : `Pin ${project.name}`,
          'aria-pressed': project.pinned ? 'true' : 'false',
          onclick: () => run(() => store.pinProject(project.name, !project.pinned)),
        },
        project.pinned ? '★' : '☆',
      ),
      h(
        'button',
        {
          class: 'icon-remove',
          title: 'Remove project',
          'aria-label': `Remove ${project.name}`,
          onclick: async () => {
            const confirmed = await confirmDestructive({
              title: 'Remove project',
              message: `Remove "${project.name}" from the workbench and hide its sessions? Its folder stays on disk.`,
              confirmLabel: 'Remove',
            });
            if (!confirmed) return;
            if (selected === project.name) {
              selected = null;
              onSelect(null);
            }
            run(() => store.removeProject(project.name));
          },
        },
        '×',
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
      clear(list, h('li', {}, errorLine(`Could not list the projects: ${errorText(err)}`)));
    }
  }

  clear(list, h('li', { class: 'empty' }, 'Loading…'));
  const element = h('section', { class: 'panel projects-panel' }, h('h2', {}, 'Projects'), form, message, list);
  return { element, refresh };
}
