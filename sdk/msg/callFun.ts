import { defaultRuntime, type Diagnostics } from '../runtime.ts'

export type Callback = (...args: any[]) => unknown

/** Event listeners by id, run in registration order; a failing one is dropped. */
export class CallFun {
  callbacks = new Map<number, Callback>()
  nextId = 0
  private readonly diag: Diagnostics

  constructor(diag: Diagnostics = defaultRuntime.diag) {
    this.diag = diag
  }

  regCll(callback: Callback): number {
    const id = this.nextId++
    this.callbacks.set(id, callback)
    return id
  }

  unRegCll(id: number): void {
    this.callbacks.delete(id)
  }

  async call(...args: unknown[]): Promise<void> {
    const snapshot = [...this.callbacks.entries()]
    const runs = snapshot.map(([id, callback]) => {
      const fail = (err: unknown) => {
        this.diag.error('回调异常，ID: ' + id, err)
        this.unRegCll(id)
      }
      try {
        return Promise.resolve(callback(...args)).then(undefined, fail)
      } catch (err) {
        fail(err)
        return Promise.resolve()
      }
    })
    await Promise.all(runs)
  }
}
