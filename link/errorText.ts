/**
 * A failure as one readable text: an Error's message (also of an error-like object,
 * e.g. one made in another realm), a text as it is, anything else as JSON.
 */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message
  if (typeof err === 'string') return err
  const message = (err as { message?: unknown } | null)?.message
  if (typeof message === 'string') return message
  try {
    // undefined, functions and symbols have no JSON text
    const json = JSON.stringify(err)
    if (json !== undefined) return json
  } catch {
    // cycles and BigInt: the plain text below
  }
  try {
    return String(err)
  } catch {
    return Object.prototype.toString.call(err)
  }
}
