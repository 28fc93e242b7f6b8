// The settings page: six sections behind a navigation column, one notice above the pane.
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../bridge';
import { Alert, PageHeader, Skeleton } from '../../components/ui';
import { storeChoice, useAsync } from '../../components/hooks';
import type { PageProps, SettingsSectionId } from '../../shell/pages';
import { SettingsPane } from '../../settings/Settings';
import { useTracking } from '../../tracking/TrackingContext';
import { AboutSection } from './AboutSection';
import { DataSection } from './DataSection';
import { GeneralSection } from './GeneralSection';
import { IntegrationsSection } from './IntegrationsSection';
import { ToolsSection } from './ToolsSection';
import { TrackingSection } from './TrackingSection';
import { SECTION_KEY, SETTINGS_SECTIONS, initialSection, type Notice } from './settings';
import type { SettingsInfo } from './types';
import './settings-page.css';

export function SettingsPage({ page, onNavigate }: PageProps) {
  const [section, setSection] = useState<SettingsSectionId>(() => initialSection(page.section));
  const [notice, setNotice] = useState<Notice | null>(null);
  const { dataVersion, bumpData } = useTracking();
  const info = useAsync(() => api.settingsInfo() as Promise<SettingsInfo>, [dataVersion]);

  // A later page state naming a section (the tracking pill's link) switches to it.
  useEffect(() => {
    if (page.section) setSection(page.section);
  }, [page.section]);

  const choose = (id: SettingsSectionId) => {
    setSection(id);
    setNotice(null);
    storeChoice(SECTION_KEY, id);
  };

  const onChanged = useCallback(() => bumpData(), [bumpData]);
  const context = { setNotice, onChanged };

  const pane = (data: SettingsInfo) => {
    switch (section) {
      case 'general':
        return <GeneralSection info={data} {...context} />;
      case 'tracking':
        return <TrackingSection info={data} onNavigate={onNavigate} {...context} />;
      case 'integrations':
        return <IntegrationsSection onNavigate={onNavigate} />;
      case 'tools':
        return <ToolsSection onNavigate={onNavigate} />;
      case 'data':
        return <DataSection info={data} onNavigate={onNavigate} {...context} />;
      case 'about':
        return <AboutSection info={data} setNotice={setNotice} />;
    }
  };

  return (
    <div className="settings-page">
      <PageHeader title="Einstellungen" />
      <div className="settings-layout">
        <nav className="settings-nav" aria-label="Einstellungsbereiche">
          {SETTINGS_SECTIONS.map(({ id, label, hint, icon: IconC }) => (
            <button
              key={id}
              type="button"
              className="settings-nav-item"
              aria-current={id === section ? 'page' : undefined}
              onClick={() => choose(id)}
            >
              <IconC size={16} strokeWidth={1.8} aria-hidden className="settings-nav-icon" />
              <span className="settings-nav-text">
                <span className="settings-nav-label">{label}</span>
                <span className="settings-nav-hint">{hint}</span>
              </span>
            </button>
          ))}
        </nav>
        <div className="settings-content">
          {notice && (
            <div className="settings-notice">
              <Alert tone={notice.tone}>
                <span className="selectable">{notice.text}</span>
              </Alert>
            </div>
          )}
          {info.error && (
            <div className="settings-notice">
              <Alert tone="error">
                <span className="selectable">{info.error}</span>
              </Alert>
            </div>
          )}
          {info.data ? (
            <div className="settings-pane-fade" key={section} data-section={section}>
              <SettingsPane>{pane(info.data)}</SettingsPane>
            </div>
          ) : (
            <Skeleton height={360} />
          )}
        </div>
      </div>
    </div>
  );
}
