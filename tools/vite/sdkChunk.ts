import { relative, sep } from 'node:path'
import type { Plugin } from 'vite'

// The device SDK is its own chunk, fetched when the first device connects.
// This plugin names that chunk "sdk-<hash>.js" and fails the build when the
// SDK ends up in the chunk the entry page loads, or when UI code other than the
// one loader imports it (type-only imports leave nothing behind and are fine).

export interface SdkChunkOptions {
  /** Absolute folders of the SDK and of the UI. */
  sdkDir: string
  uiDir: string
  /** The one UI module that may import the SDK (dynamically). */
  loader: string
  /** SDK modules that start-up code may import statically (they hold no SDK objects). */
  startUpModules: string[]
}

export interface ModuleGraph {
  /** Chunks the entry page loads before anything else. */
  entryChunks: { fileName: string; moduleIds: string[] }[]
  /** Every module with what it imports, statically and dynamically. */
  modules: { id: string; importedIds: readonly string[]; dynamicallyImportedIds: readonly string[] }[]
}

const inside = (dir: string, id: string) => {
  const rel = relative(dir, id.split('?')[0])
  return rel !== '' && !rel.startsWith('..') && !rel.startsWith(sep)
}

/** What is wrong with the graph, as one text per problem. */
export function sdkChunkProblems(graph: ModuleGraph, options: SdkChunkOptions): string[] {
  const isSdk = (id: string) => inside(options.sdkDir, id) && !options.startUpModules.includes(id.split('?')[0])
  const name = (id: string) => relative(options.sdkDir + '/..', id)
  const problems: string[] = []
  for (const chunk of graph.entryChunks) {
    const folded = chunk.moduleIds.filter(isSdk)
    if (folded.length) problems.push(`the SDK is folded into the entry chunk ${chunk.fileName}: ${folded.map(name).join(', ')}`)
  }
  for (const m of graph.modules) {
    if (!inside(options.uiDir, m.id) || m.id === options.loader) continue
    const imported = [...m.importedIds, ...m.dynamicallyImportedIds].filter(isSdk)
    if (imported.length)
      problems.push(`${name(m.id)} imports the SDK (${imported.map(name).join(', ')}); use import type, and loadSdkModule() for values`)
  }
  return problems
}

export function sdkChunk(options: SdkChunkOptions): Plugin {
  return {
    name: 'tavrin-sdk-chunk',
    apply: 'build',
    config: () => ({
      build: {
        rollupOptions: {
          output: {
            chunkFileNames: (chunk) =>
              chunk.facadeModuleId && inside(options.sdkDir, chunk.facadeModuleId) ? 'assets/sdk-[hash].js' : 'assets/[name]-[hash].js',
          },
        },
      },
    }),
    generateBundle(_output, bundle) {
      const entryChunks = Object.values(bundle).flatMap((c) => (c.type === 'chunk' && c.isEntry ? [{ fileName: c.fileName, moduleIds: c.moduleIds }] : []))
      const modules = [...this.getModuleIds()].flatMap((id) => {
        const info = this.getModuleInfo(id)
        return info ? [{ id, importedIds: info.importedIds, dynamicallyImportedIds: info.dynamicallyImportedIds }] : []
      })
      const problems = sdkChunkProblems({ entryChunks, modules }, options)
      if (problems.length) this.error(`SDK chunk check failed:\n  ${problems.join('\n  ')}`)
    },
  }
}
