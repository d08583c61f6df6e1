// Enter in a dialog's form does what its primary button does.

/**
 * Whether `event` is an Enter that submits the form it was pressed in: not one that
 * ends an input method's composition, not a held key's repeat, and not one a button
 * or a text area takes for itself.
 */
export function isSubmitKey(event: KeyboardEvent): boolean {
  if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229 || event.repeat) return false
  const target = event.target instanceof Element ? event.target : null
  return !target?.closest('button, textarea, [contenteditable="true"]')
}

/** A form's keydown handler: a submitting Enter runs `submit` while `shown()` holds (not while its dialog fades out). */
export function enterSubmits(shown: () => boolean, submit: () => unknown): (event: KeyboardEvent) => void {
  return (event) => {
    if (!isSubmitKey(event)) return
    event.preventDefault()
    if (shown()) void submit()
  }
}
