/** Loads the entry page again at the current path: the whole application starts afresh. */
export function reloadPage(): void {
  window.location.reload()
}
