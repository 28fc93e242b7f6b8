// Navigation, now playing and the dock.
import { useRef } from 'react';
import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { dragRegion } from '../bridge';
import { CoverImage } from '../components/CoverImage';
import { DiscordMark, LogoMark, Wordmark } from '../components/marks';
import { formatClock, imageUrl } from '../components/format';
import { Ticking } from '../components/Ticking';
import { useTracking } from '../tracking/TrackingContext';
import { UpdateNotice } from '../update';
import { useCommunityLink } from './community';
import { activeEntry, DOCK, GROUPS, HOME, type NavEntry, type Navigate, type Page } from './pages';

export interface SidebarProps {
  page: Page;
  onNavigate: Navigate;
  collapsed: boolean;
  onToggle: () => void;
}

function NavButton({ entry, active, collapsed, onNavigate }: { entry: NavEntry; active: boolean; collapsed: boolean; onNavigate: Navigate }) {
  const IconC = entry.icon;
  return (
    <button
      type="button"
      className={'nav-entry' + (active ? ' is-active' : '')}
      aria-current={active ? 'page' : undefined}
      aria-label={collapsed ? entry.label : undefined}
      data-tip={collapsed ? entry.label : undefined}
      data-tip-side={collapsed ? 'right' : undefined}
      onClick={() => onNavigate({ name: entry.name })}
    >
      <span className="nav-icon">
        <IconC size={17} strokeWidth={1.8} aria-hidden />
      </span>
      {!collapsed && <span className="nav-label">{entry.label}</span>}
    </button>
  );
}

function NowPlaying({ collapsed, onNavigate }: { collapsed: boolean; onNavigate: Navigate }) {
  const { status } = useTracking();
  const game = status?.activeGames?.[0];
  if (!game) return null;
  const label = `${game.name} läuft gerade`;
  const clickable = game.titleId != null;
  const backdrop = imageUrl(game.art, 'cover');
  return (
    <button
      type="button"
      className={'now-playing' + (collapsed ? ' is-collapsed' : '') + (clickable ? '' : ' is-static')}
      aria-label={label}
      aria-disabled={clickable ? undefined : true}
      data-tip={collapsed ? label : undefined}
      data-tip-side={collapsed ? 'right' : undefined}
      onClick={() => {
        if (game.titleId != null) onNavigate({ name: 'game', titleId: game.titleId });
      }}
    >
      {!collapsed && backdrop && <span className="now-backdrop" style={{ backgroundImage: `url("${backdrop}")` }} aria-hidden />}
      <span className="now-cover" aria-hidden>
        {game.art ? <CoverImage art={game.art} name={game.name} kind="cover" fallback={null} /> : null}
        {collapsed && <span className="live-dot now-dot" />}
      </span>
      {!collapsed && (
        <span className="now-text">
          <span className="now-label">
            <span className="live-dot" /> Läuft gerade
          </span>
          <span className="now-name">{game.name}</span>
          <span className="now-clock num">
            <Ticking>{(now) => formatClock(now - game.startedAt)}</Ticking>
          </span>
        </span>
      )}
    </button>
  );
}

export function Sidebar({ page, onNavigate, collapsed, onToggle }: SidebarProps) {
  const active = activeEntry(page);
  const community = useCommunityLink();
  // The panel slides and the new content fades in after a toggle; nothing animates on first draw.
  const seen = useRef(collapsed);
  const toggled = useRef(false);
  if (seen.current !== collapsed) {
    seen.current = collapsed;
    toggled.current = true;
  }
  return (
    <aside className={'sidebar' + (collapsed ? ' is-collapsed' : '')}>
      <div className="sidebar-panel" aria-hidden />
      <div className={'sidebar-inner' + (toggled.current ? ' is-entering' : '')} key={collapsed ? 'collapsed' : 'expanded'}>
        <div className="sidebar-head" {...dragRegion}>
          {collapsed ? (
            <button type="button" className="sidebar-expand" aria-label="Seitenleiste ausklappen" data-tip="Ausklappen" data-tip-side="right" onClick={onToggle}>
              <span className="sidebar-expand-logo">
                <LogoMark size={24} />
              </span>
              <PanelLeftOpen size={17} className="sidebar-expand-icon" aria-hidden />
            </button>
          ) : (
            <>
              <span className="sidebar-brand" {...dragRegion}>
                <span className="sidebar-logo" {...dragRegion}>
                  <LogoMark size={24} />
                </span>
                <Wordmark drag className="sidebar-wordmark" />
              </span>
              <button type="button" className="sidebar-collapse" aria-label="Seitenleiste einklappen" data-tip="Einklappen" onClick={onToggle}>
                <PanelLeftClose size={16} aria-hidden />
              </button>
            </>
          )}
        </div>

        {/* Scrolls when the window is too low for every entry; head and dock stay in place. */}
        <div className="sidebar-scroll">
          <nav className="nav-home" aria-label="Start">
            <NavButton entry={HOME} active={active === HOME.name} collapsed={collapsed} onNavigate={onNavigate} />
          </nav>

          {GROUPS.map((group) => (
            <nav className="nav-group" aria-label={group.title} key={group.title}>
              <div className="nav-group-title" aria-hidden>
                {!collapsed && <span>{group.title}</span>}
                <span className="nav-group-rule" />
              </div>
              {group.entries.map((entry) => (
                <NavButton key={entry.name} entry={entry} active={active === entry.name} collapsed={collapsed} onNavigate={onNavigate} />
              ))}
            </nav>
          ))}

          <div className="sidebar-gap" />
          <UpdateNotice collapsed={collapsed} />
          <NowPlaying collapsed={collapsed} onNavigate={onNavigate} />
        </div>

        <nav className="dock" aria-label="Verwaltung">
          {DOCK.map((entry) => {
            const IconC = entry.icon;
            const isActive = active === entry.name;
            return (
              <button
                key={entry.name}
                type="button"
                className={'dock-btn' + (isActive ? ' is-active' : '')}
                aria-label={entry.label}
                aria-current={isActive ? 'page' : undefined}
                data-tip={entry.label}
                data-tip-side={collapsed ? 'right' : 'top'}
                onClick={() => onNavigate({ name: entry.name })}
              >
                <IconC size={17} strokeWidth={1.8} aria-hidden />
              </button>
            );
          })}
          <span className="dock-sep" aria-hidden />
          <button
            type="button"
            className="dock-btn"
            aria-label="Community auf Discord"
            data-tip="Community"
            data-tip-side={collapsed ? 'right' : 'top'}
            onClick={community.open}
          >
            <DiscordMark size={17} />
          </button>
        </nav>
      </div>
      {community.dialog}
    </aside>
  );
}
