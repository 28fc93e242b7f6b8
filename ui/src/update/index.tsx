// The update notice and layer of the shell. They draw nothing until the
// update store lands; the shell already places them.
export function UpdateNotice(_props: { collapsed: boolean }) {
  return null;
}

export function UpdateLayer() {
  return null;
}
