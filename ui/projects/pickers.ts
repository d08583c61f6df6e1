// The native pickers of the project page; a cancelled picker answers null.
import { open } from '@ui/host/dialog'

export async function pickFolder(): Promise<string | null> {
  const picked = await open({ directory: true, multiple: false })
  return typeof picked === 'string' ? picked : null
}

export async function pickPng(): Promise<string | null> {
  const picked = await open({ multiple: false, filters: [{ name: 'PNG', extensions: ['png'] }] })
  return typeof picked === 'string' ? picked : null
}
