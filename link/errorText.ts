/** A failure as one readable text: an Error's message, a text as it is, anything else as JSON. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message
  if (typeof err === 'string') return err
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
