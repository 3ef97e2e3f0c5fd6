// Random action sequences on random workspaces, with the invariants checked
// after every step. A seed that once failed stays in REGRESSION_SEEDS.
import { describe, expect, test } from "vitest";
import { makeId, type FolderDocument } from "./documents";
import { duplicateCollectionAction, duplicateFolderAction, duplicateRequestAction } from "./duplicate";
import { reduce } from "./reducer";
import { draftFromRequest, makeTab, newDraft, type Action, type State } from "./state";
import { deepFreeze } from "./store";
import { collection, environment, folder, historyEntry, request, workspaceState } from "./testing";

const REGRESSION_SEEDS: number[] = [];
const RANDOM_SEEDS = Array.from({ length: 150 }, (_, i) => i + 1);
const STEPS = 80;

function prng(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function randomWorkspace(rand: () => number): State {
  const pick = <T>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
  const collections = Array.from({ length: 1 + Math.floor(rand() * 3) }, (_, i) => collection(`c${i}`));
  const folders: FolderDocument[] = [];
  for (let i = 0; i < Math.floor(rand() * 6); i++) {
    const c = pick(collections)!;
    const parents = folders.filter((f) => f.collectionId === c.id);
    folders.push(folder(`f${i}`, rand() < 0.5 ? null : (pick(parents)?.id ?? null), { collectionId: c.id }));
  }
  const requests = Array.from({ length: Math.floor(rand() * 12) }, (_, i) => {
    const c = pick(collections)!;
    const f = pick(folders.filter((x) => x.collectionId === c.id));
    return request(`r${i}`, { collectionId: c.id, folderId: f && rand() < 0.6 ? f.id : null, seeded: rand() < 0.3 });
  });
  const environments = Array.from({ length: Math.floor(rand() * 3) }, (_, i) => environment(`e${i}`));
  const history = Array.from({ length: Math.floor(rand() * 5) }, (_, i) =>
    historyEntry(`h${i}`, { at: new Date(Date.UTC(2025, 0, 1) - i * 1000).toISOString() }),
  );
  return workspaceState({ collections, folders, requests, environments, history });
}

let clock = Date.UTC(2026, 0, 1);

const panes = ["request", "response", "collections", undefined] as const;
const modes = ["collections", "environments", "history", "settings"] as const;

function listed(action: Action | null): Action[] {
  return action ? [action] : [];
}

function randomAction(s: State, rand: () => number): Action[] {
  const pick = <T>(xs: readonly T[]) => (xs.length === 0 ? undefined : xs[Math.floor(rand() * xs.length)]);
  const tab = pick(s.tabs);
  const r = pick(s.requests);
  const choices: (() => Action[])[] = [
    () =>
      r
        ? [
            {
              type: "open-tab",
              tab: makeTab(draftFromRequest(r), { requestId: r.id, name: r.name }),
              pane: pick(panes),
            },
          ]
        : [],
    () => [{ type: "new-request", tab: makeTab(newDraft(pick(s.collections)?.id ?? ""), { dirty: true }) }],
    () => [{ type: "environment-upsert", environment: environment(makeId("env")), select: rand() < 0.7 }],
    () => [{ type: "mode", mode: pick(modes)! }],
    () => [
      {
        type: "open-tab",
        tab: makeTab(
          { ...newDraft(pick(s.collections)?.id ?? ""), url: rand() < 0.5 ? "" : "http://x/" },
          { dirty: true },
        ),
      },
    ],
    () => (tab ? [{ type: "close-tabs", tabIds: [tab.id, ...(rand() < 0.3 ? [pick(s.tabs)!.id] : [])] }] : []),
    () => {
      const closed = pick(s.closedTabs);
      if (!closed) return [];
      // Undo of a close brings back several at once, a closed tab sometimes twice.
      const more = rand() < 0.4 ? [pick(s.closedTabs)!] : [];
      return [{ type: "reopen-tabs", tabs: [closed, ...more] }];
    },
    () => (tab ? [{ type: "focus-tab", tabId: tab.id }] : []),
    () => (tab ? [{ type: "patch-draft", tabId: tab.id, patch: { url: `http://x/${Math.floor(rand() * 9)}` } }] : []),
    () => (tab ? [{ type: "duplicate-tab", after: tab.id, tab: makeTab({ ...tab.draft }, { dirty: true }) }] : []),
    () => (r ? [{ type: "request-remove", id: r.id }] : []),
    () => {
      const f = pick(s.folders);
      return f ? [{ type: "folder-remove", id: f.id }] : [];
    },
    () => {
      const c = pick(s.collections);
      return c ? [{ type: "collection-remove", id: c.id }] : [];
    },
    () => {
      const c = pick(s.collections);
      if (!c) return [];
      const parent = pick(s.folders.filter((f) => f.collectionId === c.id));
      return [
        {
          type: "folder-upsert",
          folder: folder(makeId("fld"), rand() < 0.5 ? (parent?.id ?? null) : null, { collectionId: c.id }),
        },
      ];
    },
    () => (r ? listed(duplicateRequestAction(s, r.id)) : []),
    () => {
      const f = pick(s.folders);
      return f ? listed(duplicateFolderAction(s, f.id)) : [];
    },
    () => {
      const c = pick(s.collections);
      return c ? listed(duplicateCollectionAction(s, c.id)) : [];
    },
    () => {
      if (!tab) return [];
      clock += 1000;
      const entry = historyEntry(makeId("his"), { at: new Date(clock).toISOString() });
      return [
        { type: "send-start", tabId: tab.id },
        rand() < 0.7
          ? {
              type: "send-ok",
              tabId: tab.id,
              response: {
                status: 200,
                headers: [],
                body: "",
                encoding: "utf-8",
                timeMs: 1,
                phases: [],
                sizeBytes: 0,
                location: "",
              },
              entry,
            }
          : { type: "send-idle", tabId: tab.id },
      ];
    },
    () => {
      const e = pick(s.environments);
      return e ? [{ type: "environment-remove", id: e.id }] : [];
    },
    () => (tab ? [{ type: "cancel-ready", tabId: tab.id }] : []),
    () => {
      if (!tab) return [];
      const saved = {
        ...request(tab.requestId ?? makeId("req")),
        ...tab.draft,
        id: tab.requestId ?? makeId("req"),
        deprecated: false,
      };
      return [{ type: "saved", tabId: tab.id, request: saved }];
    },
    () => {
      const h = pick(s.history);
      return h ? [{ type: "history-remove", ids: [h.id] }] : [];
    },
    () => (r ? [{ type: "request-rename", id: r.id, name: `renamed ${Math.floor(rand() * 9)}` }] : []),
    () => {
      // Anywhere, folders into their own subtree included: the reducer must refuse those.
      const c = pick(s.collections);
      if (!c) return [];
      const target = rand() < 0.6 ? pick(s.folders) : undefined;
      const place = target
        ? { collectionId: target.collectionId, folderId: target.id }
        : { collectionId: c.id, folderId: null };
      const sortKey = `k${Math.floor(rand() * 99)}`;
      const f = pick(s.folders);
      if (rand() < 0.5 && f) return [{ type: "move", kind: "folder", id: f.id, place, sortKey }];
      return r ? [{ type: "move", kind: "request", id: r.id, place, sortKey }] : [];
    },
  ];
  return pick(choices)!();
}

function unique(ids: readonly string[]): boolean {
  return new Set(ids).size === ids.length;
}

/** Nothing that stays may point at what a removal took away. */
function checkOrphans(prev: State, s: State): string | undefined {
  const gone = (before: readonly { id: string }[], after: readonly { id: string }[]) => {
    const kept = new Set(after.map((d) => d.id));
    return new Set(before.filter((d) => !kept.has(d.id)).map((d) => d.id));
  };
  const collections = gone(prev.collections, s.collections);
  const folders = gone(prev.folders, s.folders);
  for (const f of s.folders) {
    if (collections.has(f.collectionId)) return `folder ${f.id} lost its collection`;
    if (f.parentId !== null && folders.has(f.parentId)) return `folder ${f.id} lost its parent`;
  }
  for (const r of s.requests) {
    if (collections.has(r.collectionId)) return `request ${r.id} lost its collection`;
    if (r.folderId !== null && folders.has(r.folderId)) return `request ${r.id} lost its folder`;
  }
  return undefined;
}

function checkInvariants(s: State): string | undefined {
  if (s.activeTabId !== null && !s.tabs.some((t) => t.id === s.activeTabId)) return "active tab is not open";
  if (s.closedTabs.length > 10) return "more than ten closed tabs";
  if (!unique(s.closedTabs.map((t) => t.id))) return "closed tabs repeat an id";
  const closedRequests = s.closedTabs.flatMap((t) => (t.requestId ? [t.requestId] : []));
  if (!unique(closedRequests)) return "closed tabs repeat a request";
  if (s.history.length > 500) return "history above 500";
  for (let i = 1; i < s.history.length; i++)
    if ((s.history[i - 1]!.at ?? "") < (s.history[i]!.at ?? "")) return "history not newest first";
  for (const list of [s.collections, s.folders, s.requests, s.environments, s.history, s.tabs])
    if (!unique(list.map((d) => d.id))) return "a list repeats an id";
  const requests = new Set(s.requests.map((r) => r.id));
  for (const t of s.tabs)
    if (t.requestId !== undefined && !requests.has(t.requestId)) return `tab ${t.id} names a removed request`;
  if (s.environmentId !== "" && !s.environments.some((e) => e.id === s.environmentId))
    return "active environment removed";
  const folders = new Map(s.folders.map((f) => [f.id, f]));
  for (const f of s.folders) {
    const seen = new Set<string>();
    for (let at: typeof f | undefined = f; at && at.parentId !== null; at = folders.get(at.parentId)) {
      if (seen.has(at.id)) return `folder ${f.id} is inside itself`;
      seen.add(at.id);
      const parent = folders.get(at.parentId);
      if (parent && parent.collectionId !== at.collectionId)
        return `folder ${at.id} is in another collection than its parent`;
    }
  }
  for (const r of s.requests) {
    const f = r.folderId === null ? undefined : folders.get(r.folderId);
    if (f && f.collectionId !== r.collectionId) return `request ${r.id} is in another collection than its folder`;
  }
  const byId = new Map(s.requests.map((r) => [r.id, r]));
  for (const t of s.tabs) {
    const r = t.requestId === undefined ? undefined : byId.get(t.requestId);
    if (r && !t.dirty && (t.draft.folderId !== r.folderId || t.draft.collectionId !== r.collectionId))
      return `tab ${t.id} lost its request's place`;
  }
  return undefined;
}

describe("random action sequences keep the invariants", () => {
  test.each([...REGRESSION_SEEDS, ...RANDOM_SEEDS])("seed %i", (seed) => {
    const rand = prng(seed);
    let s = deepFreeze(randomWorkspace(rand));
    for (let step = 0; step < STEPS; step++) {
      for (const action of randomAction(s, rand)) {
        // A frozen state makes any mutation inside the reducer throw.
        const prev = s;
        s = deepFreeze(reduce(s, action));
        const broken = checkInvariants(s) ?? checkOrphans(prev, s);
        if (broken) expect.fail(`seed ${seed}, step ${step}, ${action.type}: ${broken}`);
      }
    }
  });
});
